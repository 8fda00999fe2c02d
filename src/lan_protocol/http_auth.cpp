/*
 * Signs outgoing requests and verifies incoming ones with the same signature function, so both
 * sides must build identical text from method, target, timestamp, nonce and body hash. Signing
 * takes the clock and a random nonce, then signs them. Verification looks the three headers up,
 * runs the timestamp and nonce checks first, and recomputes the signature last. No state is kept
 * between calls.
 */
#include "lan_protocol/http_auth.h"

#include <string>

#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/payload.h"
#include "lan_protocol/text.h"

namespace lan_protocol {
namespace {

// 16 random bytes become 32 hex characters, twice the minimum that verification asks of a nonce.
constexpr std::size_t kNonceBytes = 16;
constexpr std::size_t kMinNonceLength = 16;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// HTTP field names are ASCII tokens (RFC 9110), so ASCII letter case is all
// there is to ignore.
bool same_header_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

std::string http_signature(std::string_view method, std::string_view target, std::string_view timestamp,
                           std::string_view nonce, std::string_view body, std::string_view access_key_hash) {
  // The method is upper-cased, so "get" and "GET" give the same signature; the target is signed
  // exactly as passed.
  std::string text = to_upper(method);
  text += '\n';
  text += target;
  text += '\n';
  text += timestamp;
  text += '\n';
  text += nonce;
  text += '\n';
  text += hex_lower(sha256(body));
  return hex_lower(hmac_sha256(access_key_bytes(access_key_hash), text));
}

HeaderList http_auth_headers(std::string_view method, std::string_view target, std::string_view body,
                             std::string_view access_key_hash) {
  std::string timestamp = std::to_string(wall_whole_seconds());
  std::string nonce = random_hex(kNonceBytes);
  // Must come before the return below, which moves timestamp and nonce out.
  std::string signature = http_signature(method, target, timestamp, nonce, body, access_key_hash);
  return {{TIMESTAMP_HEADER, std::move(timestamp)},
          {NONCE_HEADER, std::move(nonce)},
          {SIGNATURE_HEADER, std::move(signature)}};
}

// The first field of that name counts, as with most HTTP servers' lookups.
std::string find_header(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (same_header_name(key, name)) return value;
  // A missing header and one with an empty value look the same to the caller.
  return {};
}

HttpAuthResult verify_http_auth(std::string_view method, std::string_view target, std::string_view body,
                                const HeaderList& headers, std::string_view access_key_hash,
                                std::optional<std::int64_t> now) {
  std::string timestamp_text = find_header(headers, TIMESTAMP_HEADER);
  std::string nonce = find_header(headers, NONCE_HEADER);
  // A missing signature stays empty and fails the final comparison, since the expected text has 64
  // characters.
  std::string signature = find_header(headers, SIGNATURE_HEADER);

  std::optional<Integer> timestamp = parse_integer_text(timestamp_text);
  if (!timestamp) return {};
  if (!within_auth_window(*timestamp, now ? *now : wall_whole_seconds())) return {};
  if (code_point_count(nonce) < kMinNonceLength) return {};

  // Timestamp and nonce are signed as received, not as reformatted.
  std::string expected = http_signature(method, target, timestamp_text, nonce, body, access_key_hash);
  // The nonce is returned even when the signature does not match, so callers must look at accepted
  // first.
  return {constant_time_equal(signature, expected), std::move(nonce)};
}

}  // namespace lan_protocol
