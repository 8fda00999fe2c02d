// Signing and verifying HTTP requests with the three X-Quorvane headers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/http_auth.h"
#include "lan_protocol/payload.h"

namespace lan_protocol {
namespace {

const std::string kHash = "8ec776d2b2f9c9bfd50fba018163bf6d60abbcbfa90ca4778e1eb72d5e02421d";
const std::string kNonce = "00112233445566778899aabbccddeeff";
const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr std::int64_t kNow = 1700000000;

TEST(HttpSignature, MatchesAnIndependentImplementation) {
  // Computed with Python's hashlib and hmac over the five lines.
  EXPECT_EQ(http_signature("POST", "/api/message?x=1", "1700000000", kNonce, R"({"message":"สวัสดี"})", kHash),
            "d17913e9ea2cccc48c231492b37fe6d1b9b73794d359f3ea6efdc50c7439bebf");
}

TEST(HttpSignature, SignsTheFiveLines) {
  const std::string key = access_key_bytes(kHash);
  const std::string get_text = "GET\n/api/status\n1700000000\n" + kNonce + "\n" + kEmptyDigest;
  EXPECT_EQ(http_signature("GET", "/api/status", "1700000000", kNonce, "", kHash),
            hex_lower(hmac_sha256(key, get_text)))
      << "a GET signs the digest of empty input";
  EXPECT_EQ(http_signature("post", "/api/lock", "1", kNonce, "{}", kHash),
            http_signature("POST", "/api/lock", "1", kNonce, "{}", kHash))
      << "the method is signed in upper case";
  EXPECT_NE(http_signature("POST", "/api/lock", "1", kNonce, "{}", kHash),
            http_signature("POST", "/api/lock", "01", kNonce, "{}", kHash))
      << "the timestamp text is signed as it stands";
}

TEST(FindHeader, IgnoresTheLetterCaseOfNames) {
  const HeaderList headers = {{"content-type", "application/json"},
                              {"x-quorvane-nonce", "first"},
                              {"X-Quorvane-Nonce", "second"},
                              {"X-Quorvane-Timestamp", ""}};
  EXPECT_EQ(find_header(headers, "Content-Type"), "application/json");
  EXPECT_EQ(find_header(headers, NONCE_HEADER), "first") << "the first of two fields counts";
  EXPECT_EQ(find_header(headers, TIMESTAMP_HEADER), "");
  EXPECT_EQ(find_header(headers, SIGNATURE_HEADER), "");
  EXPECT_EQ(find_header(headers, "X-Quorvane-Nonc"), "");
}

class HttpAuthClockTest : public ::testing::Test {
 protected:
  void TearDown() override { reset_wall_clock(); }
  static void set_now(double t) {
    set_wall_clock([t] { return t; });
  }
};

TEST_F(HttpAuthClockTest, HeadersCarryTheClockAFreshNonceAndTheSignature) {
  set_now(kNow + 0.75);
  const std::string body = R"({"message":"พักเบรก"})";
  HeaderList headers = http_auth_headers("post", "/api/message", body, kHash);
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].first, TIMESTAMP_HEADER);
  EXPECT_EQ(headers[1].first, NONCE_HEADER);
  EXPECT_EQ(headers[2].first, SIGNATURE_HEADER);
  EXPECT_EQ(headers[0].second, "1700000000");
  EXPECT_EQ(headers[1].second.size(), 32u);
  EXPECT_EQ(headers[1].second.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(headers[2].second, http_signature("POST", "/api/message", headers[0].second, headers[1].second, body, kHash));
  EXPECT_NE(http_auth_headers("post", "/api/message", body, kHash)[1].second, headers[1].second);

  HttpAuthResult result = verify_http_auth("POST", "/api/message", body, headers, kHash);
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.nonce, headers[1].second);
  set_now(kNow + 61);
  EXPECT_FALSE(verify_http_auth("POST", "/api/message", body, headers, kHash).accepted);
}

// A request as the receiver sees it. Each case changes it; `sign` then
// signs the headers as a sender would have for that timestamp and nonce text.
struct Request {
  std::string method = "POST";
  std::string target = "/api/lock?x=1&y=2";
  std::string body = R"({"message":"ล็อกหน้าจอ","seconds":300})";
  std::string timestamp = "1700000000";
  std::string nonce = kNonce;
  std::int64_t now = kNow;
  HeaderList headers;

  void sign() {
    headers = {{TIMESTAMP_HEADER, timestamp},
               {NONCE_HEADER, nonce},
               {SIGNATURE_HEADER, http_signature(method, target, timestamp, nonce, body, kHash)}};
  }
};

enum class Answer { accepted, refused_with_nonce, refused_without_nonce };

struct VerifyCase {
  const char* description;
  std::function<void(Request&)> before_signing;
  std::function<void(Request&)> after_signing;
  Answer answer;
};

void set_header(Request& r, const char* name, std::string value) {
  for (auto& [key, v] : r.headers)
    if (key == name) v = std::move(value);
}

void drop_header(Request& r, const char* name) {
  std::erase_if(r.headers, [name](const auto& h) { return h.first == name; });
}

TEST(VerifyHttpAuth, FollowsTheSteps) {
  const auto none = [](Request&) {};
  const VerifyCase cases[] = {
      {"as signed", none, none, Answer::accepted},
      {"method in lower case at the receiver", none, [](Request& r) { r.method = "post"; }, Answer::accepted},
      {"header names in lower case",
       none, [](Request& r) { for (auto& h : r.headers) h.first = "x-quorvane-" + h.first.substr(11); },
       Answer::accepted},
      {"another method", none, [](Request& r) { r.method = "PUT"; }, Answer::refused_with_nonce},
      {"query changed by one character", none, [](Request& r) { r.target = "/api/lock?x=2&y=2"; },
       Answer::refused_with_nonce},
      {"query parameters reordered", none, [](Request& r) { r.target = "/api/lock?y=2&x=1"; },
       Answer::refused_with_nonce},
      {"body changed", none, [](Request& r) { r.body += " "; }, Answer::refused_with_nonce},
      {"GET with empty body", [](Request& r) { r.method = "GET"; r.target = "/api/status"; r.body.clear(); }, none,
       Answer::accepted},
      {"timestamp with spaces around", [](Request& r) { r.timestamp = " 1700000000 "; }, none, Answer::accepted},
      {"timestamp with a plus sign", [](Request& r) { r.timestamp = "+1700000000"; }, none, Answer::accepted},
      {"timestamp with underscores", [](Request& r) { r.timestamp = "1_700_000_000"; }, none, Answer::accepted},
      {"timestamp in Thai digits", [](Request& r) { r.timestamp = "๑๗๐๐๐๐๐๐๐๐"; }, none, Answer::accepted},
      {"timestamp reformatted after signing", none, [](Request& r) { set_header(r, TIMESTAMP_HEADER, " 1700000000"); },
       Answer::refused_with_nonce},
      {"timestamp with a fraction", [](Request& r) { r.timestamp = "1700000000.0"; }, none,
       Answer::refused_without_nonce},
      {"timestamp header missing", none, [](Request& r) { drop_header(r, TIMESTAMP_HEADER); },
       Answer::refused_without_nonce},
      {"timestamp 60 s behind", none, [](Request& r) { r.now = kNow + 60; }, Answer::accepted},
      {"timestamp 60 s ahead", none, [](Request& r) { r.now = kNow - 60; }, Answer::accepted},
      {"timestamp 61 s behind", none, [](Request& r) { r.now = kNow + 61; }, Answer::refused_without_nonce},
      {"timestamp 61 s ahead", none, [](Request& r) { r.now = kNow - 61; }, Answer::refused_without_nonce},
      {"nonce header missing", none, [](Request& r) { drop_header(r, NONCE_HEADER); }, Answer::refused_without_nonce},
      {"nonce of 15 characters", [](Request& r) { r.nonce = kNonce.substr(0, 15); }, none,
       Answer::refused_without_nonce},
      {"nonce of 16 characters", [](Request& r) { r.nonce = kNonce.substr(0, 16); }, none, Answer::accepted},
      {"nonce of 16 Thai characters", [](Request& r) { r.nonce = "กขคงจฉชซฌญฎฏฐฑฒณ"; }, none, Answer::accepted},
      {"wrong signature", none,
       [](Request& r) { set_header(r, SIGNATURE_HEADER, std::string(64, '0')); }, Answer::refused_with_nonce},
      {"signature in upper case", none,
       [](Request& r) {
         std::string s = find_header(r.headers, SIGNATURE_HEADER);
         for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
         set_header(r, SIGNATURE_HEADER, s);
       },
       Answer::refused_with_nonce},
      {"signature one character short", none,
       [](Request& r) { set_header(r, SIGNATURE_HEADER, find_header(r.headers, SIGNATURE_HEADER).substr(1)); },
       Answer::refused_with_nonce},
      {"signature header missing", none, [](Request& r) { drop_header(r, SIGNATURE_HEADER); },
       Answer::refused_with_nonce},
  };
  for (const auto& c : cases) {
    Request r;
    c.before_signing(r);
    r.sign();
    c.after_signing(r);
    HttpAuthResult result = verify_http_auth(r.method, r.target, r.body, r.headers, kHash, r.now);
    EXPECT_EQ(result.accepted, c.answer == Answer::accepted) << c.description;
    EXPECT_EQ(result.nonce, c.answer == Answer::refused_without_nonce ? "" : r.nonce) << c.description;
  }
}

TEST(VerifyHttpAuth, NeedsTheSameKey) {
  Request r;
  r.sign();
  std::string other = kHash;
  other[63] = '0';
  HttpAuthResult result = verify_http_auth(r.method, r.target, r.body, r.headers, other, r.now);
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.nonce, kNonce);
  EXPECT_TRUE(verify_http_auth(r.method, r.target, r.body, r.headers, "\u00A0" + kHash, r.now).accepted);
}

}  // namespace
}  // namespace lan_protocol
