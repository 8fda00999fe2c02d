// Hashing, HMAC (RFC 2104 with SHA-256, FIPS 180-4), constant-time comparison
// and secure random bytes, from OpenSSL 3 libcrypto (Windows: CNG, crypto_cng.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lan_protocol {

inline constexpr std::size_t kSha256Bytes = 32;
using Digest = std::array<std::uint8_t, kSha256Bytes>;

Digest sha256(std::string_view data);
Digest hmac_sha256(std::string_view key, std::string_view data);

// Lowercase hexadecimal of arbitrary bytes.
std::string hex_lower(const std::uint8_t* data, std::size_t size);
inline std::string hex_lower(const Digest& d) { return hex_lower(d.data(), d.size()); }

// Compares in time that depends only on the lengths.
[[nodiscard]] bool constant_time_equal(std::string_view a, std::string_view b);

// `count` bytes from the operating system's secure random source, as
// lowercase hex. Throws std::runtime_error if the source fails.
std::string random_hex(std::size_t count);

}  // namespace lan_protocol
