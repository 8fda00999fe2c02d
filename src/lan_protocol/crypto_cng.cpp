// Windows: the same functions from the system's own CNG (bcrypt.dll), so
// the Windows console ships no cryptographic library of its own.
#include "lan_protocol/crypto.h"

#include "console/platform/windows_headers.h"
// after windows.h, which it needs
#include <bcrypt.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace lan_protocol {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

// An algorithm provider is opened once per process; CNG lets every thread
// use the same handle.
BCRYPT_ALG_HANDLE open_provider(const wchar_t* algorithm, ULONG flags) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, flags))) return nullptr;
  return handle;
}

BCRYPT_ALG_HANDLE sha256_provider() {
  static const BCRYPT_ALG_HANDLE handle = open_provider(BCRYPT_SHA256_ALGORITHM, 0);
  return handle;
}

BCRYPT_ALG_HANDLE hmac_provider() {
  static const BCRYPT_ALG_HANDLE handle = open_provider(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  return handle;
}

PUCHAR bytes_of(std::string_view text) {
  // CNG's input parameters are not const, but it does not write to them.
  static UCHAR empty = 0;
  return text.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(text.data()));
}

// One hash object over `data`, keyed when `key` is given (HMAC).
bool digest_into(BCRYPT_ALG_HANDLE provider, const std::string_view* key, std::string_view data, Digest& out) {
  if (provider == nullptr || data.size() > ULONG_MAX || (key != nullptr && key->size() > ULONG_MAX)) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  const PUCHAR secret = key != nullptr ? bytes_of(*key) : nullptr;
  const ULONG secret_size = key != nullptr ? static_cast<ULONG>(key->size()) : 0;
  if (!succeeded(BCryptCreateHash(provider, &hash, nullptr, 0, secret, secret_size, 0))) return false;
  const bool ok = succeeded(BCryptHashData(hash, bytes_of(data), static_cast<ULONG>(data.size()), 0)) &&
                  succeeded(BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0));
  BCryptDestroyHash(hash);
  return ok;
}

}  // namespace

Digest sha256(std::string_view data) {
  Digest out{};
  if (!digest_into(sha256_provider(), nullptr, data, out)) throw std::runtime_error("BCrypt SHA-256 failed");
  return out;
}

// RFC 2104 HMAC with SHA-256.
Digest hmac_sha256(std::string_view key, std::string_view data) {
  Digest out{};
  if (!digest_into(hmac_provider(), &key, data, out)) throw std::runtime_error("BCrypt HMAC-SHA-256 failed");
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
  // the time depends on the lengths alone. volatile keeps the loop whole.
  const bool same_length = a.size() == b.size();
  const char* other = same_length ? b.data() : a.data();
  volatile unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(other[i])));
  }
  return same_length && diff == 0;
}

std::string random_hex(std::size_t count) {
  if (count > INT_MAX) throw std::invalid_argument("random_hex: count too large");
  std::vector<std::uint8_t> bytes(count);
  if (count > 0 && !succeeded(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(count),
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw std::runtime_error("BCryptGenRandom failed");
  return hex_lower(bytes.data(), bytes.size());
}

}  // namespace lan_protocol
