#include "lan_protocol/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace lan_protocol {

Digest sha256(std::string_view data) {
  Digest out{};
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr) != 1 || size != out.size())
    throw std::runtime_error("EVP_Digest SHA-256 failed");
  return out;
}

// RFC 2104 HMAC; the one-shot HMAC() is the form OpenSSL 3 keeps undeprecated.
Digest hmac_sha256(std::string_view key, std::string_view data) {
  if (key.size() > INT_MAX) throw std::invalid_argument("hmac_sha256: key too long");
  static const unsigned char empty_key = 0;  // OpenSSL wants a pointer even for an empty key
  const void* key_bytes = key.empty() ? &empty_key : static_cast<const void*>(key.data());
  Digest out{};
  unsigned int size = 0;
  if (HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
           data.size(), out.data(), &size) == nullptr ||
      size != out.size())
    throw std::runtime_error("HMAC SHA-256 failed");
  return out;
}

std::string hex_lower(const std::uint8_t* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 0x0F];
  }
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // With different lengths the content is still compared (a with itself), so
  // the time depends on the lengths alone.
  bool same_length = a.size() == b.size();
  const char* other = same_length ? b.data() : a.data();
  int diff = CRYPTO_memcmp(a.data(), other, a.size());
  return same_length && diff == 0;
}

std::string random_hex(std::size_t count) {
  if (count > INT_MAX) throw std::invalid_argument("random_hex: count too large");
  std::vector<std::uint8_t> bytes(count);
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
    throw std::runtime_error("RAND_bytes failed");
  return hex_lower(bytes.data(), bytes.size());
}

}  // namespace lan_protocol
