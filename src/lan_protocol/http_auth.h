// HTTP request authentication: three headers binding method, target, body and
// time to the access key, and their verification on the agent side.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lan_protocol {

inline constexpr const char* TIMESTAMP_HEADER = "X-Quorvane-Timestamp";
inline constexpr const char* NONCE_HEADER = "X-Quorvane-Nonce";
inline constexpr const char* SIGNATURE_HEADER = "X-Quorvane-Signature";

// Header (name, value) pairs; lookups ignore the letter case of names.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// HMAC-SHA-256 over "METHOD\ntarget\ntimestamp\nnonce\nsha256hex(body)".
std::string http_signature(std::string_view method, std::string_view target, std::string_view timestamp,
                           std::string_view nonce, std::string_view body, std::string_view access_key_hash);

// The three headers in the order timestamp, nonce, signature, for the current
// wall clock and a fresh nonce.
HeaderList http_auth_headers(std::string_view method, std::string_view target, std::string_view body,
                             std::string_view access_key_hash);

struct HttpAuthResult {
  bool accepted = false;
  std::string nonce;  // the received nonce once the signature was checked
};

// Case-insensitive header lookup; empty when absent.
std::string find_header(const HeaderList& headers, std::string_view name);

HttpAuthResult verify_http_auth(std::string_view method, std::string_view target, std::string_view body,
                                const HeaderList& headers, std::string_view access_key_hash,
                                std::optional<std::int64_t> now = std::nullopt);

}  // namespace lan_protocol
