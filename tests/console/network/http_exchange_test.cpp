// What curl itself refuses: an option it won't take ends the exchange with an
// error naming that option, and nothing is sent without it. And the overall
// deadline that a peer trickling its reply runs into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/network/http_exchange.h"
#include "console/network/network_error.h"
#include "curl_environment.h"
#include "raw_http_server.h"

namespace deskmora {
namespace {

TEST(PerformExchange, AnOptionCurlRefusesIsAnErrorNamingIt) {
  // curl takes no option text longer than 8,000,000 bytes.
  const std::string too_long(8'000'001, 'A');
  struct Case {
    const char* description;
    std::string method;
    std::string url;
    std::string message_start;
  };
  const Case cases[] = {
      {"address", "GET", "http://127.0.0.1:9/" + too_long, "curl_easy_setopt CURLOPT_URL: "},
      {"method", too_long, "http://127.0.0.1:9/", "curl_easy_setopt CURLOPT_CUSTOMREQUEST: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    AgentRequest request;
    request.method = c.method;
    request.url = c.url;
    request.host = "127.0.0.1:9";
    ExchangeLimits limits;
    limits.success_body = 1024;
    limits.error_body = 1024;
    try {
      perform_exchange(request, 0.3, limits);
      ADD_FAILURE() << "sent without the option";
    } catch (const TeacherNetworkError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
    }
  }
}

TEST(PerformExchange, TheOverallDeadlineIsTheWaitPlusTheLargestBodyAtTheSlowestRate) {
  struct Case {
    double timeout;
    std::size_t success_body;
    std::size_t error_body;
    double deadline;  // given, or 0
    double expected;
  };
  const Case cases[] = {
      {2.5, 8388608, 0, 0.0, 34.5},   // a screen picture
      {3.0, 1048576, 1048576, 0.0, 7.0},  // a JSON reply
      {50.0, 1048576, 1048576, 0.0, 54.0},  // a remote-control request waiting for the student
      {2.5, 8388608, 0, 1.5, 1.5},    // given
  };
  for (const Case& c : cases) {
    ExchangeLimits limits;
    limits.success_body = c.success_body;
    limits.error_body = c.error_body;
    limits.deadline = c.deadline;
    EXPECT_DOUBLE_EQ(exchange_deadline(c.timeout, limits), c.expected) << c.timeout << " s, " << c.success_body;
  }
}

TEST(PerformExchange, APeerThatTricklesItsReplyRunsIntoTheDeadline) {
  // Every wait is far below the 2.5 s time-out, but the body would take
  // 40 x 0.05 s: the 0.6 s deadline ends it first.
  std::vector<testing_support::Step> script{
      testing_support::send("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 40\r\n\r\n")};
  for (int i = 0; i < 40; ++i) {
    script.push_back(testing_support::pause(0.05));
    script.push_back(testing_support::send("x"));
  }
  testing_support::RawHttpServer server(script);
  AgentRequest request;
  request.method = "GET";
  request.target = "/api/screen";
  request.host = "127.0.0.1:" + std::to_string(server.port());
  request.url = "http://" + request.host + request.target;
  ExchangeLimits limits;
  limits.success_body = 1024;
  limits.deadline = 0.6;
  const ExchangeResult result = perform_exchange(request, 2.5, limits);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.error, "timed out");
  EXPECT_TRUE(result.got_status);
  EXPECT_LT(result.body.size(), 40u);
}

TEST(PerformExchange, ExchangesOneAfterAnotherOnAThreadEachSendOnlyTheirOwnRequest) {
  // One thread makes all of these in turn, as a worker does: nothing one
  // set (a method, a body, the headers of its reply) may stay for the next,
  // and each opens a connection of its own that is closed after it. Replies
  // whose first header line is folded come after others: curl refuses them
  // (there is no header to fold into), and libcurl before 8.1.0 with its
  // easy handle used again unfolds them into the previous transfer's last
  // header, freed by then (a use after free AddressSanitizer reports).
  struct Case {
    const char* method;
    std::string body;
    const char* request_line;
    std::string reply_head;
    bool complete;
  };
  const std::string plain = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Long-Header: "
                            + std::string(40, 'v') + "\r\n";
  const std::string folded = "HTTP/1.1 200 OK\r\n\tX-Folded: 26\r\nContent-Type: application/json\r\n";
  const Case cases[] = {
      {"PUT", "{\"a\":1}", "PUT /x HTTP/1.1", plain, true},  {"POST", "{\"b\":2}", "POST /x HTTP/1.1", plain, true},
      {"GET", "", "GET /x HTTP/1.1", folded, false},          {"DELETE", "{}", "DELETE /x HTTP/1.1", plain, true},
      {"GET", "", "GET /x HTTP/1.1", folded, false},          {"POST", "", "POST /x HTTP/1.1", folded, false},
      {"GET", "", "GET /x HTTP/1.1", plain, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request_line);
    testing_support::RawHttpServer server(
        {testing_support::send(c.reply_head + "Content-Length: 2\r\nConnection: close\r\n\r\n{}")});
    AgentRequest request;
    request.method = c.method;
    request.target = "/x";
    request.host = "127.0.0.1:" + std::to_string(server.port());
    request.url = "http://" + request.host + request.target;
    request.body = c.body;
    ExchangeLimits limits;
    limits.success_body = 1024;
    limits.error_body = 1024;
    const ExchangeResult result = perform_exchange(request, 2.5, limits);
    EXPECT_EQ(result.complete, c.complete) << result.error;
    if (c.complete) {
      EXPECT_EQ(result.status, 200);
      EXPECT_EQ(result.body, "{}");
    }
    const std::string sent = server.request();
    EXPECT_EQ(sent.rfind(std::string(c.request_line) + "\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("\r\nConnection: close\r\n"), std::string::npos) << sent;
    const std::size_t head_end = sent.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << sent;
    EXPECT_EQ(sent.substr(head_end + 4), c.body);
    EXPECT_EQ(server.connections(), 1);
  }
}

}  // namespace
}  // namespace deskmora
