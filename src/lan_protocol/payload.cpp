#include "lan_protocol/payload.h"

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/text.h"

namespace lan_protocol {
namespace {

constexpr std::size_t kNonceBytes = 16;
constexpr std::size_t kMinNonceLength = 16;
constexpr std::size_t kSignatureLength = 64;

// now + delta, exact also where it leaves the int64 range (only a `now`
// given by a caller can be that far out).
Integer shifted(std::int64_t now, std::int64_t delta) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  if (delta > 0 && now > max - delta) {
    return Integer::from_digits(false, std::to_string(static_cast<std::uint64_t>(now) + static_cast<std::uint64_t>(delta)));
  }
  if (delta < 0 && now < min - delta) {
    auto magnitude = (0 - static_cast<std::uint64_t>(now)) + (0 - static_cast<std::uint64_t>(delta));
    return Integer::from_digits(true, std::to_string(magnitude));
  }
  return Integer(now + delta);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

bool is_key_hex(std::string_view text) {
  if (text.size() != 2 * kSha256Bytes) return false;
  for (char c : text)
    if (!is_hex_digit(c)) return false;
  return true;
}

std::string key_of_hex(std::string_view hex) {
  std::string key(kSha256Bytes, '\0');
  for (std::size_t i = 0; i < kSha256Bytes; ++i)
    key[i] = static_cast<char>(hex_value(hex[2 * i]) << 4 | hex_value(hex[2 * i + 1]));
  return key;
}

// The text a nonce or signature member counts as in the shape check, or
// nothing when the member can never pass. A string is seen in place; other
// kinds are written into `storage`. An array or object nonce that is not
// empty has no text in the wire format, so it fails too.
std::optional<std::string_view> shape_text(const Value* member, std::string& storage) {
  if (is_false_like(member)) return std::string_view();
  switch (member->kind()) {
    case Value::Kind::string:
      return std::string_view(member->as_string());
    case Value::Kind::integer:
      storage = member->as_integer().text();
      return std::string_view(storage);
    case Value::Kind::real:
      if (!std::isfinite(member->as_real())) return std::nullopt;
      storage = float_text(member->as_real());
      return std::string_view(storage);
    default:
      return std::nullopt;  // true, arrays, objects
  }
}

bool verify_unchecked(const Object& payload, std::string_view access_key_hash, std::string_view expected_kind,
                      std::optional<std::int64_t> now) {
  if (!expected_kind.empty()) {
    const Value* kind = payload.find("kind");
    if (kind == nullptr || !kind->is_string() || kind->as_string() != expected_kind) return false;
  }

  const Value* timestamp_member = payload.find("timestamp");
  std::optional<Integer> timestamp = timestamp_member ? read_integer(*timestamp_member) : Integer();
  if (!timestamp) return false;

  if (!within_auth_window(*timestamp, now ? *now : wall_whole_seconds())) return false;

  std::string nonce_storage, signature_storage;
  std::optional<std::string_view> nonce = shape_text(payload.find("nonce"), nonce_storage);
  std::optional<std::string_view> signature = shape_text(payload.find("signature"), signature_storage);
  if (!nonce || !signature) return false;
  if (code_point_count(*nonce) < kMinNonceLength || code_point_count(*signature) != kSignatureLength) return false;

  std::string expected;
  try {
    expected = sign_payload(payload, access_key_hash);
  } catch (const JsonEncodingError&) {
    return false;  // a lone surrogate: there is no canonical text to check
  }
  return constant_time_equal(*signature, expected);
}

}  // namespace

bool within_auth_window(const Integer& timestamp, std::int64_t now) {
  return compare(timestamp, shifted(now, -AUTH_WINDOW_SECONDS)) >= 0 &&
         compare(timestamp, shifted(now, AUTH_WINDOW_SECONDS)) <= 0;
}

std::string access_key_bytes(std::string_view access_key_hash) {
  // Every signature derives the key, and the stored form needs neither
  // trimming nor lowering.
  if (is_key_hex(access_key_hash)) return key_of_hex(access_key_hash);
  std::string text = to_lower(trim(access_key_hash));
  if (is_key_hex(text)) return key_of_hex(text);
  Digest d = sha256(text);
  return std::string(d.begin(), d.end());
}

std::string canonical_payload(const Object& payload) { return write_canonical(payload, true); }

// RFC 2104 HMAC with SHA-256 over the canonical text.
std::string sign_payload(const Object& payload, std::string_view access_key_hash) {
  return hex_lower(hmac_sha256(access_key_bytes(access_key_hash), canonical_payload(payload)));
}

Object signed_payload(std::string_view kind, std::string_view access_key_hash, const Object& values) {
  if (values.contains("kind")) throw std::invalid_argument("signed_payload: \"kind\" cannot be an extra member");
  Object envelope;
  envelope.append_unique("kind", Value(kind));
  envelope.append_unique("timestamp", Value(wall_whole_seconds()));
  envelope.append_unique("nonce", Value(random_hex(kNonceBytes)));
  for (const auto& [key, value] : values) envelope.set(key, value);
  envelope.set("signature", Value(sign_payload(envelope, access_key_hash)));
  return envelope;
}

bool verify_payload(const Object& payload, std::string_view access_key_hash, std::string_view expected_kind,
                    std::optional<std::int64_t> now) {
  // Anything a peer can send must end in false, also an allocation failure
  // on a hostile payload.
  try {
    return verify_unchecked(payload, access_key_hash, expected_kind, now);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace lan_protocol
