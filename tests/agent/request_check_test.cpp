// Every refusal a request can meet before the agent does anything: another
// key, a replayed nonce, a clock out of the window, a body over the limit.
#include "agent/request_check.h"

#include <gtest/gtest.h>

#include <string>

#include "lan_protocol/clock.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/http_auth.h"

namespace agent {
namespace {

const std::string KEY = lan_protocol::hex_lower(lan_protocol::sha256("classroom key"));
const std::string OTHER_KEY = lan_protocol::hex_lower(lan_protocol::sha256("another classroom"));
constexpr double NOW = 1767225600;

std::string message_of(const Reply& r) { return r.body.find("message")->as_string(); }

struct RefusalCase {
  const char* description;
  const char* signing_key;  // "key" or "other"
  double clock_offset;      // the signer's clock against ours
  std::size_t body_bytes;
  int status;  // 0: accepted
  const char* message;
};

class RequestCheck : public ::testing::TestWithParam<RefusalCase> {
 protected:
  void TearDown() override { lan_protocol::reset_wall_clock(); }
};

TEST_P(RequestCheck, RefusesWithTheStatusAndMessage) {
  const RefusalCase& c = GetParam();
  const std::string body(c.body_bytes, ' ');
  lan_protocol::set_wall_clock([&] { return NOW + c.clock_offset; });
  const lan_protocol::HeaderList headers = lan_protocol::http_auth_headers(
      "POST", "/api/command", body, std::string(c.signing_key) == "key" ? KEY : OTHER_KEY);
  lan_protocol::set_wall_clock([] { return NOW; });
  lan_protocol::ReplayGuard guard;
  std::optional<Reply> refused = check_request("POST", "/api/command", body, headers, KEY, guard);
  if (c.status == 0) {
    EXPECT_FALSE(refused);
    return;
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, c.status);
  EXPECT_EQ(message_of(*refused), c.message);
  EXPECT_FALSE(refused->body.find("ok")->as_boolean());
  EXPECT_EQ(guard.size(), 0u) << "a refused request must not use up a nonce";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RequestCheck,
    ::testing::Values(
        RefusalCase{"Accepted", "key", 0, 20, 0, ""},
        RefusalCase{"ClockSixtySecondsOffStillIn", "key", 60, 20, 0, ""},
        RefusalCase{"AnotherKey", "other", 0, 20, 401, "ยืนยันตัวตนไม่ผ่าน: คีย์ห้องเรียนหรือเวลาของเครื่องไม่ตรงกัน"},
        RefusalCase{"ClockSixtyOneSecondsAhead", "key", 61, 20, 401,
                    "ยืนยันตัวตนไม่ผ่าน: คีย์ห้องเรียนหรือเวลาของเครื่องไม่ตรงกัน"},
        RefusalCase{"ClockSixtyOneSecondsBehind", "key", -61, 20, 401,
                    "ยืนยันตัวตนไม่ผ่าน: คีย์ห้องเรียนหรือเวลาของเครื่องไม่ตรงกัน"},
        RefusalCase{"TenMegabyteBody", "key", 0, 10 * 1024 * 1024, 413, "คำขอมีขนาดใหญ่เกินไป"},
        RefusalCase{"OneByteOverTheLimit", "key", 0, MOST_BODY_BYTES + 1, 413, "คำขอมีขนาดใหญ่เกินไป"}),
    [](const auto& row_info) { return std::string(row_info.param.description); });

TEST(RequestReplay, TheSameRequestIsServedOnceThenRefused) {
  lan_protocol::ReplayGuard guard;
  const lan_protocol::HeaderList headers = lan_protocol::http_auth_headers("GET", "/api/status", "", KEY);
  EXPECT_FALSE(check_request("GET", "/api/status", "", headers, KEY, guard));
  std::optional<Reply> again = check_request("GET", "/api/status", "", headers, KEY, guard);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 401);
  EXPECT_EQ(message_of(*again), "ยืนยันตัวตนไม่ผ่าน: คำขอนี้เคยได้รับแล้ว");
}

TEST(RequestReplay, ABodyUpToTheLimitIsRead) {
  lan_protocol::ReplayGuard guard;
  const std::string body(MOST_BODY_BYTES, ' ');
  const lan_protocol::HeaderList headers = lan_protocol::http_auth_headers("POST", "/api/command", body, KEY);
  EXPECT_FALSE(check_request("POST", "/api/command", body, headers, KEY, guard));
}

}  // namespace
}  // namespace agent
