// One exchange's edges: what can't be sent as signed is refused before
// anything is sent, what is no address is named so, a peer that fails
// midway, the pool closing under a wait, and the overall deadline that a
// peer trickling its reply runs into.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "console/concurrency/thread_pool.h"

#include "console/network/http_exchange.h"
#include "console/network/network_error.h"
#include "raw_http_server.h"

namespace deskmora {
namespace {

AgentRequest request_to(int port, const std::string& method = "GET", const std::string& target = "/x") {
  AgentRequest request;
  request.method = method;
  request.target = target;
  request.host = "127.0.0.1:" + std::to_string(port);
  request.url = "http://" + request.host + request.target;
  return request;
}

ExchangeLimits small_limits() {
  ExchangeLimits limits;
  limits.success_body = 1024;
  limits.error_body = 1024;
  return limits;
}

TEST(PerformExchange, ARequestThatCantBeSentAsSignedIsAnErrorAndNothingIsSent) {
  struct Case {
    const char* description;
    std::string method;
    lan_protocol::HeaderList headers;
    std::string message_start;
  };
  const Case cases[] = {
      {"method with a space", "GE T", {}, "HTTP request: the method is no token"},
      {"empty method", "", {}, "HTTP request: the method is no token"},
      {"method with a line break", "GET\r\nX-Injected: 1", {}, "HTTP request: the method is no token"},
      {"header value with a line break", "GET", {{"Accept", "a\r\nX-Injected: 1"}},
       "HTTP request: the header Accept has a line break"},
      {"header name with a colon", "GET", {{"X-A: b", "c"}}, "HTTP request: the header name \"X-A: b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    testing_support::RawHttpServer server({testing_support::send(testing_support::json_reply("HTTP/1.1 200 OK", "{}"))});
    AgentRequest request = request_to(server.port(), c.method);
    request.headers = c.headers;
    try {
      perform_exchange(request, 0.3, small_limits());
      ADD_FAILURE() << "sent";
    } catch (const TeacherNetworkError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
    }
    EXPECT_EQ(server.connections(), 0);
  }
}

TEST(PerformExchange, AnAddressThatIsNoHttpUrlIsInvalid) {
  for (const char* url : {"ftp://127.0.0.1:9/x", "127.0.0.1:9/x", "http://:9/x", "http://127.0.0.1:99999/x",
                          "http://127.0.0.1:0/x", "http://127.0.0.1:9a/x", "http://user@127.0.0.1:9/x",
                          "http://[::1]:9/x", "http://127.0.0.1:9/a b"}) {
    AgentRequest request = request_to(9);
    request.url = url;
    const ExchangeResult result = perform_exchange(request, 0.3, small_limits());
    EXPECT_FALSE(result.complete) << url;
    EXPECT_EQ(result.error, "Invalid address") << url;
  }
}

TEST(PerformExchange, APeerThatFailsMidwayGivesTheSystemsOrTheReplysWords) {
  using namespace testing_support;
  struct Case {
    const char* description;
    std::vector<Step> script;
    std::string error;
    bool got_status;
  };
  const Case cases[] = {
      {"reset before the reply", {reset()}, "Connection reset by peer", false},
      {"reset mid-body", {send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\""), reset()},
       "Connection reset by peer", true},
      {"closed mid-head", {send("HTTP/1.1 200 OK\r\nContent-Le")}, "Connection closed before the reply was complete",
       false},
      {"closed between chunks", {send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n")},
       "Connection closed before the reply was complete", true},
      {"closed with nothing sent", {}, "Remote end closed connection without response", false},
      {"not HTTP, then a stall", {send("SSH-2.0-OpenSSH"), stall()}, "Invalid HTTP response", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    RawHttpServer server(c.script);
    const ExchangeResult result = perform_exchange(request_to(server.port()), 2.5, small_limits());
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.got_status, c.got_status);
  }
}

TEST(PerformExchange, AClosingPoolCancelsAnExchangeThatIsWaiting) {
  testing_support::RawHttpServer server({testing_support::stall(10.0)});
  std::promise<void> started;
  std::promise<ExchangeResult> finished;
  {
    ThreadPool pool(1);
    pool.submit([&] {
      started.set_value();
      finished.set_value(perform_exchange(request_to(server.port()), 30.0, small_limits()));
    });
    started.get_future().wait();
    pool.shutdown(true);
  }
  const ExchangeResult result = finished.get_future().get();
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.error, "cancelled");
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
  // whose first header line is folded come after others: they are refused
  // (there is no header to fold into), and nothing of the header before
  // them, in the previous exchange, may be taken for one.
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
