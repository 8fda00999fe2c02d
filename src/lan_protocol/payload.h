// Signed JSON payloads: the access-key-derived signing key, the canonical
// text that signatures cover, HMAC-SHA-256 signatures and verification under
// the time window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lan_protocol/integer.h"
#include "lan_protocol/json_value.h"

namespace lan_protocol {

inline constexpr const char* kVersion = "3.3.3";
inline constexpr std::int64_t AUTH_WINDOW_SECONDS = 60;

// |now - timestamp| <= AUTH_WINDOW_SECONDS, exactly, for any size of
// timestamp.
bool within_auth_window(const Integer& timestamp, std::int64_t now);

// The 32-byte signing key: the 64 hex digits of the trimmed, lowered hash
// when it is exactly that, else the SHA-256 of the trimmed, lowered text.
std::string access_key_bytes(std::string_view access_key_hash);

// UTF-8 canonical text of `payload` without its top-level "signature".
// Throws JsonEncodingError for a lone surrogate.
std::string canonical_payload(const Object& payload);

// 64 lowercase hex digits. Throws JsonEncodingError like canonical_payload.
std::string sign_payload(const Object& payload, std::string_view access_key_hash);

// A new envelope: kind, timestamp, nonce, the extra members in order (an
// extra "timestamp" or "nonce" replaces the generated one in place), then
// signature (or in place of a given "signature"). Throws
// std::invalid_argument when `values` holds "kind".
Object signed_payload(std::string_view kind, std::string_view access_key_hash, const Object& values = {});

// True only for a well-formed payload of the expected kind (empty: any) whose
// timestamp lies within AUTH_WINDOW_SECONDS of `now` (default: the wall
// clock) and whose signature matches. Never throws.
[[nodiscard]] bool verify_payload(const Object& payload, std::string_view access_key_hash,
                                  std::string_view expected_kind = {},
                                  std::optional<std::int64_t> now = std::nullopt);

}  // namespace lan_protocol
