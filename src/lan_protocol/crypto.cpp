#include "lan_protocol/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace lan_protocol {
namespace {

// Fetching an algorithm by name costs more than hashing a short message, so
// each is fetched once per process (OpenSSL 3 shares fetched algorithms
// between threads).
const EVP_MD* sha256_algorithm() {
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

EVP_MAC* hmac_algorithm() {
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

// One HMAC context per thread, kept keyed: signing and verifying nearly
// always use the same key, and re-initialising with the key already set
// skips both the key set-up and the parameter lookup.
class ThreadMac {
 public:
  ThreadMac() : ctx_(hmac_algorithm() ? EVP_MAC_CTX_new(hmac_algorithm()) : nullptr) {}
  ~ThreadMac() {
    EVP_MAC_CTX_free(ctx_);
    OPENSSL_cleanse(key_.data(), key_.size());
  }
  ThreadMac(const ThreadMac&) = delete;
  ThreadMac& operator=(const ThreadMac&) = delete;

  bool init(std::string_view key) {
    if (ctx_ == nullptr) return false;
    if (keyed_ && key == key_) return EVP_MAC_init(ctx_, nullptr, 0, nullptr) == 1;
    keyed_ = false;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
    static const unsigned char empty_key = 0;  // OpenSSL wants a pointer even for an empty key
    const auto* key_bytes = key.empty() ? &empty_key : reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_MAC_init(ctx_, key_bytes, key.size(), params) != 1) return false;
    OPENSSL_cleanse(key_.data(), key_.size());
    key_.assign(key);
    keyed_ = true;
    return true;
  }
  EVP_MAC_CTX* ctx() const { return ctx_; }

 private:
  EVP_MAC_CTX* ctx_;
  std::string key_;
  bool keyed_ = false;
};

}  // namespace

Digest sha256(std::string_view data) {
  Digest out{};
  unsigned int size = 0;
  const EVP_MD* md = sha256_algorithm();
  if (md == nullptr || EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr) != 1 ||
      size != out.size())
    throw std::runtime_error("EVP_Digest SHA-256 failed");
  return out;
}

// RFC 2104 HMAC with SHA-256.
Digest hmac_sha256(std::string_view key, std::string_view data) {
  thread_local ThreadMac mac;
  Digest out{};
  std::size_t size = 0;
  if (!mac.init(key) || EVP_MAC_update(mac.ctx(), reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
      EVP_MAC_final(mac.ctx(), out.data(), &size, out.size()) != 1 || size != out.size())
    throw std::runtime_error("EVP_MAC HMAC-SHA-256 failed");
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
