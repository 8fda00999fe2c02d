// Signing keys, signatures, envelopes and verification of signed payloads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/payload.h"

namespace lan_protocol {
namespace {

// SHA-256 of the access key "ห้องเรียน 4/2", as the console stores it.
const std::string kHash = "8ec776d2b2f9c9bfd50fba018163bf6d60abbcbfa90ca4778e1eb72d5e02421d";
const std::string kNonce = "00112233445566778899aabbccddeeff";
constexpr std::int64_t kNow = 1700000000;

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string bytes_of_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string sha256_bytes(const std::string& text) {
  Digest d = sha256(text);
  return std::string(d.begin(), d.end());
}

class WallClockTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_wall_clock(); }
  static void set_now(double t) {
    set_wall_clock([t] { return t; });
  }
};

TEST(AccessKeyBytes, TakesHexOrHashesTheText) {
  const std::string hex_key = bytes_of_hex(kHash);
  std::string non_hex = kHash;
  non_hex[10] = 'g';
  const struct {
    const char* description;
    std::string hash;
    std::string key;
  } cases[] = {
      {"stored hash", kHash, hex_key},
      {"upper case", upper_ascii(kHash), hex_key},
      {"spaces and tabs around", "  " + kHash + "\t\n", hex_key},
      {"no-break spaces around", "\u00A0" + kHash + "\u00A0", hex_key},
      {"ideographic space before", "\u3000" + kHash, hex_key},
      {"63 hex digits", kHash.substr(0, 63), sha256_bytes(kHash.substr(0, 63))},
      {"65 hex digits", kHash + "0", sha256_bytes(kHash + "0")},
      {"one character not hex", non_hex, sha256_bytes(non_hex)},
      {"not hex, lowered before hashing", upper_ascii(non_hex), sha256_bytes(non_hex)},
      {"zero-width space is not trimmed", "\u200B" + kHash, sha256_bytes("\u200B" + kHash)},
      {"empty", "", sha256_bytes("")},
      {"white space only", " \u00A0 ", sha256_bytes("")},
      {"other text, trimmed and lowered", " Secret Key ", sha256_bytes("secret key")},
  };
  for (const auto& c : cases) {
    std::string key = access_key_bytes(c.hash);
    EXPECT_EQ(key.size(), kSha256Bytes) << c.description;
    EXPECT_EQ(key, c.key) << c.description;
  }
}

TEST(CanonicalPayload, DropsOnlyTheTopLevelSignature) {
  Object payload{{"signature", Value("abc")},
                 {"b", Value(Object{{"signature", Value(1)}, {"a", Value(Array{})}})},
                 {"a", Value(1.0)}};
  EXPECT_EQ(canonical_payload(payload), R"({"a":1.0,"b":{"a":[],"signature":1}})");
}

TEST(CanonicalPayload, FailsOnALoneSurrogate) {
  Object payload{{"name", Value("a\xED\xA0\x80")}};
  EXPECT_THROW(canonical_payload(payload), JsonEncodingError);
  EXPECT_THROW(sign_payload(payload, kHash), JsonEncodingError);
}

TEST(SignPayload, MatchesAnIndependentImplementation) {
  // Computed with Python's json (sorted keys, no spaces, raw UTF-8) and hmac.
  Object payload{{"kind", Value("discover")},
                 {"timestamp", Value(kNow)},
                 {"nonce", Value(kNonce)},
                 {"console", Value("ห้อง 1")},
                 {"signature", Value("ignored")}};
  EXPECT_EQ(sign_payload(payload, kHash), "a2b9ef88bfc00c98eafbc1210bbf679ae6bfb24bf0a3b194348d2dfdf64f8c5f");
  EXPECT_EQ(sign_payload(payload, upper_ascii(kHash)), sign_payload(payload, kHash));
}

using SignedPayloadTest = WallClockTest;

std::vector<std::string> keys_of(const Object& o) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : o) keys.push_back(key);
  return keys;
}

TEST_F(SignedPayloadTest, BuildsTheEnvelopeInOrder) {
  set_now(1700000000.9);
  Object p = signed_payload("discover", kHash, Object{{"console", Value("ครู")}, {"port", Value(47831)}});
  EXPECT_EQ(keys_of(p), (std::vector<std::string>{"kind", "timestamp", "nonce", "console", "port", "signature"}));
  EXPECT_EQ(*p.find("kind"), Value("discover"));
  EXPECT_EQ(*p.find("timestamp"), Value(kNow)) << "the wall clock, truncated";
  const std::string& nonce = p.find("nonce")->as_string();
  EXPECT_EQ(nonce.size(), 32u);
  EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(p.find("signature")->as_string(), sign_payload(p, kHash));
  EXPECT_TRUE(verify_payload(p, kHash, "discover", kNow));

  Object again = signed_payload("discover", kHash);
  EXPECT_NE(again.find("nonce")->as_string(), nonce) << "a fresh nonce per envelope";
  EXPECT_EQ(keys_of(again), (std::vector<std::string>{"kind", "timestamp", "nonce", "signature"}));
}

TEST_F(SignedPayloadTest, ExtraMembersReplaceInPlace) {
  set_now(static_cast<double>(kNow));
  const struct {
    const char* description;
    Object values;
    std::vector<std::string> keys;
  } cases[] = {
      {"timestamp", Object{{"a", Value(1)}, {"timestamp", Value("12")}},
       {"kind", "timestamp", "nonce", "a", "signature"}},
      {"nonce", Object{{"nonce", Value(kNonce)}, {"a", Value(1)}}, {"kind", "timestamp", "nonce", "a", "signature"}},
      {"signature", Object{{"signature", Value("")}, {"a", Value(1)}},
       {"kind", "timestamp", "nonce", "signature", "a"}},
  };
  for (const auto& c : cases) {
    Object p = signed_payload("device", kHash, c.values);
    EXPECT_EQ(keys_of(p), c.keys) << c.description;
    for (const auto& [key, value] : c.values) {
      if (key == "signature") continue;
      EXPECT_EQ(*p.find(key), value) << c.description << ": " << key;
    }
    EXPECT_EQ(p.find("signature")->as_string(), sign_payload(p, kHash)) << c.description;
  }
}

TEST_F(SignedPayloadTest, RefusesAnExtraKind) {
  EXPECT_THROW(signed_payload("discover", kHash, Object{{"kind", Value("device")}}), std::invalid_argument);
}

// One verification case: how the signed reply is changed, whether it is then
// signed again (as a sender that put that value there would have), and the
// receiver's clock and expected kind.
struct VerifyCase {
  const char* description;
  std::function<void(Object&)> change;
  bool resign;
  std::int64_t now;
  std::string expected_kind;
  bool accepted;
};

Object reply() {
  return Object{{"kind", Value("device")},
                {"timestamp", Value(kNow)},
                {"nonce", Value(kNonce)},
                {"request_nonce", Value("ffeeddccbbaa99887766554433221100")},
                {"device", Value(Object{{"computer_name", Value("PC-01")}, {"student", Value("สมชาย")}})}};
}

TEST(VerifyPayload, ChecksKindWindowShapeAndSignature) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto no_change = [](Object&) {};
  const auto set = [](const char* key, Value v) { return [key, v](Object& p) { p.set(key, v); }; };
  const auto erase = [](const char* key) { return [key](Object& p) { p.erase(key); }; };
  const auto signature = [](std::function<std::string(std::string)> f) {
    return [f](Object& p) { p.set("signature", Value(f(p.find("signature")->as_string()))); };
  };
  const VerifyCase cases[] = {
      {"as signed", no_change, false, kNow, "device", true},
      {"60 s later", no_change, false, kNow + 60, "device", true},
      {"60 s earlier", no_change, false, kNow - 60, "device", true},
      {"61 s later", no_change, false, kNow + 61, "device", false},
      {"61 s earlier", no_change, false, kNow - 61, "device", false},
      {"any kind when none is expected", no_change, false, kNow, "", true},
      {"kind mismatch", no_change, false, kNow, "discover", false},
      {"kind mismatch with an unreadable timestamp", set("timestamp", Value()), true, kNow, "discover", false},
      {"kind absent", erase("kind"), true, kNow, "device", false},
      {"kind absent, none expected", erase("kind"), true, kNow, "", true},
      {"kind not a string", set("kind", Value(Array{Value("device")})), true, kNow, "device", false},
      {"timestamp as a digit string", set("timestamp", Value(std::to_string(kNow))), true, kNow, "device", true},
      {"timestamp string with spaces and sign", set("timestamp", Value(" +1700000000 ")), true, kNow + 60, "", true},
      {"timestamp string with a fraction", set("timestamp", Value("1700000000.0")), true, kNow, "", false},
      {"float timestamp 12.9 reads 12", set("timestamp", Value(12.9)), true, 72, "", true},
      {"float timestamp 12.9 is not 13", set("timestamp", Value(12.9)), true, -48, "", true},
      {"float timestamp 12.9, 61 s", set("timestamp", Value(12.9)), true, 73, "", false},
      {"timestamp true reads 1", set("timestamp", Value(true)), true, 61, "", true},
      {"missing timestamp", erase("timestamp"), true, kNow, "", false},
      {"missing timestamp reads 0", erase("timestamp"), true, 60, "", true},
      {"missing timestamp, 61 s from 0", erase("timestamp"), true, 61, "", false},
      {"null timestamp", set("timestamp", Value()), true, 0, "", false},
      {"NaN timestamp", set("timestamp", Value(nan)), true, 0, "", false},
      {"huge timestamp", set("timestamp", Value(*Integer::from_decimal("1" + std::string(300, '0')))), true, kNow,
       "", false},
      {"nonce of 16 characters", set("nonce", Value("0123456789abcdef")), true, kNow, "", true},
      {"nonce of 15 characters", set("nonce", Value("0123456789abcde")), true, kNow, "", false},
      {"nonce of 16 Thai characters", set("nonce", Value("กขคงจฉชซฌญฎฏฐฑฒณ")), true, kNow, "", true},
      {"nonce of 15 Thai characters (45 bytes)", set("nonce", Value("กขคงจฉชซฌญฎฏฐฑฒ")), true, kNow, "", false},
      {"nonce integer of 16 digits", set("nonce", Value(std::int64_t{1234567890123456})), true, kNow, "", true},
      {"nonce integer of 15 digits", set("nonce", Value(std::int64_t{123456789012345})), true, kNow, "", false},
      {"nonce integer, minus sign counts", set("nonce", Value(std::int64_t{-123456789012345})), true, kNow, "",
       true},
      {"nonce float by its float text", set("nonce", Value(12345678901234.5)), true, kNow, "", true},
      {"nonce float text too short", set("nonce", Value(1e16)), true, kNow, "", false},
      {"nonce true", set("nonce", Value(true)), true, kNow, "", false},
      {"nonce NaN", set("nonce", Value(nan)), true, kNow, "", false},
      {"nonce false", set("nonce", Value(false)), true, kNow, "", false},
      {"nonce absent", erase("nonce"), true, kNow, "", false},
      {"nonce array", set("nonce", Value(Array(20, Value("abcdefgh")))), true, kNow, "", false},
      {"nonce object", set("nonce", Value(Object{{kNonce, Value(kNonce)}})), true, kNow, "", false},
      {"signature of 63 characters", signature([](std::string s) { return s.substr(1); }), false, kNow, "", false},
      {"signature of 65 characters", signature([](std::string s) { return s + "0"; }), false, kNow, "", false},
      {"signature in upper case", signature(upper_ascii), false, kNow, "", false},
      {"signature with a non-ASCII character",
       signature([](std::string s) { return s.substr(0, 63) + "é"; }), false, kNow, "", false},
      {"signature digit changed",
       signature([](std::string s) { return s.substr(0, 63) + (s.substr(63) == "0" ? "1" : "0"); }), false, kNow, "", false},
      {"signature absent", erase("signature"), false, kNow, "", false},
      {"signature array", set("signature", Value(Array{Value("x")})), false, kNow, "", false},
      {"unknown extra member, signed", set("zeta", Value(Array{Value(1), Value(2.5)})), true, kNow, "", true},
      {"unknown extra member added later", set("zeta", Value(1)), false, kNow, "", false},
      {"nested member changed", [](Object& p) { p.find("device")->as_object().set("student", Value("x")); }, false,
       kNow, "", false},
      {"nested signature member is covered",
       [](Object& p) { p.find("device")->as_object().set("signature", Value(1)); }, false, kNow, "", false},
      {"integer 1 and float 1.0 differ", set("request_nonce", Value(1.0)), false, kNow, "", false},
      {"lone surrogate cannot be signed", set("device", Value("PC\xED\xB0\x80")), false, kNow, "", false},
  };
  for (const auto& c : cases) {
    Object p = reply();
    p.set("signature", Value(sign_payload(p, kHash)));
    c.change(p);
    if (c.resign) p.set("signature", Value(sign_payload(p, kHash)));
    EXPECT_EQ(verify_payload(p, kHash, c.expected_kind, c.now), c.accepted) << c.description;
  }
}

TEST(VerifyPayload, NeedsTheSameKey) {
  Object p = reply();
  p.set("signature", Value(sign_payload(p, kHash)));
  EXPECT_TRUE(verify_payload(p, " " + upper_ascii(kHash) + " ", "device", kNow));
  std::string other = kHash;
  other[0] = '9';
  EXPECT_FALSE(verify_payload(p, other, "device", kNow));
  EXPECT_FALSE(verify_payload(p, "", "device", kNow));
}

using VerifyPayloadClockTest = WallClockTest;

TEST_F(VerifyPayloadClockTest, UsesTheWallClockWhenNoNowIsGiven) {
  set_now(static_cast<double>(kNow));
  Object p = signed_payload("discover", kHash);
  const struct {
    double clock;
    bool accepted;
  } cases[] = {{kNow + 60.9, true}, {kNow - 60.0, true}, {kNow + 61.0, false}, {kNow - 61.0, false}};
  for (const auto& c : cases) {
    set_now(c.clock);
    EXPECT_EQ(verify_payload(p, kHash, "discover"), c.accepted) << std::fixed << c.clock;
  }
}

TEST(WithinAuthWindow, IsExactAtTheInt64Limits) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  const struct {
    const char* timestamp;
    std::int64_t now;
    bool within;
  } cases[] = {
      {"9223372036854775867", max, true},   // max + 60
      {"9223372036854775868", max, false},  // max + 61
      {"9223372036854775747", max, true},   // max - 60
      {"9223372036854775746", max, false},  // max - 61
      {"-9223372036854775868", min, true},  // min - 60
      {"-9223372036854775869", min, false},
      {"0", max, false},
      {"-60", 0, true},
      {"61", 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(within_auth_window(*Integer::from_decimal(c.timestamp), c.now), c.within) << c.timestamp;
}

TEST(VerifyPayload, ReadsWhatTheSenderSigned) {
  Object p = reply();
  p.set("signature", Value(sign_payload(p, kHash)));
  auto read = read_json_object(write_compact(Value(p)));
  ASSERT_TRUE(read);
  EXPECT_TRUE(verify_payload(*read, kHash, "device", kNow)) << "round trip through compact text";

  // Of two members with one key, the later counts, and the signature must
  // cover that one.
  Object later = reply();
  later.set("request_nonce", Value("second"));
  Object earlier = reply();
  earlier.set("request_nonce", Value("first"));
  for (const auto& [signed_value, accepted] : {std::pair{later, true}, std::pair{earlier, false}}) {
    std::string text = write_compact(Value(reply()));
    text.pop_back();
    text += R"(,"request_nonce":"first","request_nonce":"second","signature":")" + sign_payload(signed_value, kHash) +
            "\"}";
    auto duplicated = read_json_object(text);
    ASSERT_TRUE(duplicated) << text;
    EXPECT_EQ(verify_payload(*duplicated, kHash, "device", kNow), accepted) << text;
  }
}

}  // namespace
}  // namespace lan_protocol
