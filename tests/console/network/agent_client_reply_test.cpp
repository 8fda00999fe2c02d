// How the agent client reads every kind of reply: statuses, bodies, limits,
// content types, stalls and slow senders, against a raw-socket server.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/network/agent_client.h"
#include "console/network/network_error.h"
#include "lan_protocol/json_writer.h"
#include "raw_http_server.h"

namespace deskmora {
namespace {

using namespace testing_support;

const std::string HASH = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
const std::string NAME = "PC-01";
const std::string CONNECT_FAILED = "เชื่อมต่อ PC-01 ไม่สำเร็จ: ";
const std::string BAD_REPLY = "PC-01 ตอบกลับข้อมูลไม่ถูกต้อง";
const std::string SCREEN_FAILED = "รับภาพจาก PC-01 ไม่สำเร็จ: ";
const std::string BAD_SCREEN = "PC-01 ส่งข้อมูลภาพไม่ถูกต้อง";
constexpr double SHORT = 0.3;

DeviceRecord device_at(int port) {
  DeviceRecord device;
  device.address = "127.0.0.1";
  device.port = port;
  device.computer_name = NAME;
  return device;
}

// Fake JPEG bytes: the client never decodes them.
std::string jpeg_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return bytes;
}

// A JSON object of exactly `size` bytes: {"ok":true,"pad":"xxx…"}.
std::string json_object_of_size(std::size_t size) {
  const std::string head = "{\"ok\":true,\"pad\":\"";
  return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

enum class Call { json, screen };

struct ReplyCase {
  const char* description;
  Call call;
  std::function<std::vector<Step>()> script;  // unused when refused
  bool refused = false;
  double timeout = 2.0;
  // Success: the compact text of the reply object, or the screen bytes.
  std::function<std::string()> expected_value;
  std::optional<std::string> expected_error;  // set when the call must fail
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.description; }

const std::string OK_BODY = "{\"ok\":true,\"message\":\"\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5\"}";

std::vector<ReplyCase> reply_cases() {
  auto value = [](std::string v) { return [v] { return v; }; };
  auto script = [](std::vector<Step> steps) { return [steps] { return steps; }; };
  const std::string jpeg = jpeg_bytes(5000);
  return {
      // JSON endpoints.
      {"object on 200", Call::json, script({send(json_reply("HTTP/1.1 200 OK", OK_BODY))}), false, 2.0,
       value(OK_BODY), std::nullopt},
      {"object on 204-style 2xx", Call::json, script({send(json_reply("HTTP/1.1 202 Accepted", "{\"ok\":1}"))}),
       false, 2.0, value("{\"ok\":1}"), std::nullopt},
      {"empty body on 200", Call::json, script({send(json_reply("HTTP/1.1 200 OK", ""))}), false, 2.0, nullptr,
       BAD_REPLY},
      {"array on 200", Call::json, script({send(json_reply("HTTP/1.1 200 OK", "[{\"ok\":true}]"))}), false, 2.0,
       nullptr, BAD_REPLY},
      {"not JSON on 200", Call::json, script({send(json_reply("HTTP/1.1 200 OK", "<html>ok</html>"))}), false, 2.0,
       nullptr, BAD_REPLY},
      {"invalid UTF-8 on 200", Call::json, script({send(json_reply("HTTP/1.1 200 OK", "{\"a\":\"\xff\"}"))}), false,
       2.0, nullptr, BAD_REPLY},
      {"byte-order mark on 200", Call::json,
       script({send(json_reply("HTTP/1.1 200 OK", "\xEF\xBB\xBF{\"ok\":true}"))}), false, 2.0, nullptr, BAD_REPLY},
      {"body without length, ended by close", Call::json,
       script({send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"ok\":true}")}), false, 2.0,
       value("{\"ok\":true}"), std::nullopt},
      {"interim 100 before 200", Call::json,
       script({send("HTTP/1.1 100 Continue\r\n\r\n" + json_reply("HTTP/1.1 200 OK", "{\"ok\":true}"))}), false, 2.0,
       value("{\"ok\":true}"), std::nullopt},
      {"object of exactly 1 MiB", Call::json,
       script({send(json_reply("HTTP/1.1 200 OK", json_object_of_size(1048576)))}), false, 4.0,
       value(json_object_of_size(1048576)), std::nullopt},
      {"object of 1 MiB + 1 byte is cut", Call::json,
       script({send(json_reply("HTTP/1.1 200 OK", json_object_of_size(1048577)))}), false, 4.0, nullptr, BAD_REPLY},
      {"object followed by spaces past 1 MiB", Call::json,
       script({send(json_reply("HTTP/1.1 200 OK", "{\"ok\":true}" + std::string(2000000, ' ')))}), false, 4.0,
       value("{\"ok\":true}"), std::nullopt},
      {"error with message", Call::json,
       script({send(json_reply("HTTP/1.1 403 Forbidden", "{\"ok\":false,\"message\":\"ไม่อนุญาต\"}"))}), false, 2.0,
       nullptr, "ไม่อนุญาต"},
      {"error with a number as message", Call::json,
       script({send(json_reply("HTTP/1.1 409 Conflict", "{\"message\":42}"))}), false, 2.0, nullptr, "42"},
      {"error with true as message", Call::json,
       script({send(json_reply("HTTP/1.1 409 Conflict", "{\"message\":true}"))}), false, 2.0, nullptr, "True"},
      {"error without message", Call::json, script({send(json_reply("HTTP/1.1 403 Forbidden", "{\"ok\":false}"))}),
       false, 2.0, nullptr, "Forbidden"},
      {"error with empty message", Call::json,
       script({send(json_reply("HTTP/1.1 401 Unauthorized", "{\"message\":\"\"}"))}), false, 2.0, nullptr,
       "Unauthorized"},
      {"error with a message false", Call::json,
       script({send(json_reply("HTTP/1.1 401 Unauthorized", "{\"message\":false}"))}), false, 2.0, nullptr,
       "Unauthorized"},
      {"error with text body", Call::json,
       script({send(json_reply("HTTP/1.1 500 Internal Server Error", "boom"))}), false, 2.0, nullptr,
       "Internal Server Error"},
      {"error with array body", Call::json,
       script({send(json_reply("HTTP/1.1 500 Internal Server Error", "[{\"message\":\"x\"}]"))}), false, 2.0,
       nullptr, "Internal Server Error"},
      {"error with non-UTF-8 body", Call::json,
       script({send(json_reply("HTTP/1.1 400 Bad Request", "{\"message\":\"\xff\"}"))}), false, 2.0, nullptr,
       "Bad Request"},
      {"error with empty reason", Call::json, script({send(json_reply("HTTP/1.1 404 ", ""))}), false, 2.0, nullptr,
       ""},
      {"error with no reason at all", Call::json, script({send(json_reply("HTTP/1.1 418", ""))}), false, 2.0,
       nullptr, std::string()},
      {"error reason in ISO-8859-1", Call::json, script({send(json_reply("HTTP/1.1 409 Caf\xe9 ferm\xe9", ""))}),
       false, 2.0, nullptr, "Caf\xc3\xa9 ferm\xc3\xa9"},
      {"error reason in UTF-8", Call::json,
       script({send(json_reply("HTTP/1.1 409 \xe0\xb8\x9b\xe0\xb8\xb4\xe0\xb8\x94", ""))}), false, 2.0, nullptr,
       "\xe0\xb8\x9b\xe0\xb8\xb4\xe0\xb8\x94"},
      {"error reason of several words", Call::json,
       script({send(json_reply("HTTP/1.1 503 Service  Unavailable Now", ""))}), false, 2.0, nullptr,
       "Service  Unavailable Now"},
      {"error with message past 1 MiB is cut", Call::json,
       script({send(json_reply("HTTP/1.1 500 Internal Server Error",
                               "{\"message\":\"m\",\"pad\":\"" + std::string(1100000, 'x') + "\"}"))}),
       false, 4.0, nullptr, "Internal Server Error"},
      {"redirect is not followed", Call::json,
       script({send(http_reply("HTTP/1.1 302 Found", {"Location: http://127.0.0.1:1/api/status"}, ""))}), false,
       2.0, nullptr, "Found"},
      {"refused", Call::json, nullptr, true, 2.0, nullptr, CONNECT_FAILED + "Connection refused"},
      {"closed without a reply", Call::json, script({}), false, 2.0, nullptr,
       CONNECT_FAILED + "Remote end closed connection without response"},
      {"not HTTP", Call::json, script({send("SSH-2.0-OpenSSH\r\n\r\n")}), false, 2.0, nullptr,
       CONNECT_FAILED + "Invalid HTTP response"},
      {"stall before headers", Call::json, script({stall()}), false, SHORT, nullptr, CONNECT_FAILED + "timed out"},
      {"stall after part of the headers", Call::json, script({send("HTTP/1.1 200 OK\r\nContent-"), stall()}),
       false, SHORT, nullptr, CONNECT_FAILED + "timed out"},
      {"stall mid-body", Call::json,
       script({send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"ok\":"), stall()}), false, SHORT, nullptr,
       CONNECT_FAILED + "timed out"},
      {"body cut short by close", Call::json, script({send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{}")}),
       false, 2.0, nullptr, CONNECT_FAILED + "Connection closed before the reply was complete"},
      {"slow answer within the time-out", Call::json,
       script({pause(SHORT * 0.6), send(json_reply("HTTP/1.1 200 OK", "{\"ok\":true}"))}), false, SHORT,
       value("{\"ok\":true}"), std::nullopt},
      {"slow steady body is not cut", Call::json,
       script({send("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n"), pause(0.12), send("{\"o"), pause(0.12),
               send("k\":"), pause(0.12), send(" tr"), pause(0.12), send("ue"), pause(0.12), send("}\n"),
               pause(0.12)}),
       false, SHORT, value("{\"ok\":true}"), std::nullopt},

      // Screens.
      {"jpeg", Call::screen, script({send(http_reply("HTTP/1.1 200 OK", {"Content-Type: image/jpeg"}, jpeg))}),
       false, 2.0, value(jpeg), std::nullopt},
      {"jpeg with parameters", Call::screen,
       script({send(http_reply("HTTP/1.1 200 OK", {"Content-Type: image/jpeg; q=1"}, jpeg))}), false, 2.0,
       value(jpeg), std::nullopt},
      {"jpeg under a lower-case header name", Call::screen,
       script({send(http_reply("HTTP/1.1 200 OK", {"content-type: multipart/x; inner=image/jpeg"}, jpeg))}), false,
       2.0, value(jpeg), std::nullopt},
      {"jpeg type in capitals", Call::screen,
       script({send(http_reply("HTTP/1.1 200 OK", {"Content-Type: IMAGE/JPEG"}, jpeg))}), false, 2.0, nullptr,
       BAD_SCREEN},
      {"png", Call::screen, script({send(http_reply("HTTP/1.1 200 OK", {"Content-Type: image/png"}, jpeg))}), false,
       2.0, nullptr, BAD_SCREEN},
      {"no content type", Call::screen, script({send(http_reply("HTTP/1.1 200 OK", {}, jpeg))}), false, 2.0, nullptr,
       BAD_SCREEN},
      {"jpeg with empty body", Call::screen,
       script({send(http_reply("HTTP/1.1 200 OK", {"Content-Type: image/jpeg"}, ""))}), false, 2.0, nullptr,
       BAD_SCREEN},
      {"exactly 8 MiB", Call::screen,
       script({send(http_reply("HTTP/1.1 200 OK", {"Content-Type: image/jpeg"}, jpeg_bytes(8388608)))}), false, 4.0,
       [] { return jpeg_bytes(8388608); }, std::nullopt},
      {"past 8 MiB is returned cut", Call::screen,
       script({send(http_reply("HTTP/1.1 200 OK", {"Content-Type: image/jpeg"}, jpeg_bytes(9000000)))}), false, 4.0,
       [] { return jpeg_bytes(8388608); }, std::nullopt},
      {"error status with message", Call::screen,
       script({send(json_reply("HTTP/1.1 404 Not Found", "{\"message\":\"no monitor\"}"))}), false, 2.0, nullptr,
       SCREEN_FAILED + "HTTP Error 404: Not Found"},
      {"error status, body never sent", Call::screen,
       script({send("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 50\r\n\r\n"), stall()}), false, SHORT,
       nullptr, SCREEN_FAILED + "HTTP Error 503: Service Unavailable"},
      {"refused", Call::screen, nullptr, true, 2.0, nullptr, SCREEN_FAILED + "Connection refused"},
      {"stall before headers", Call::screen, script({stall()}), false, SHORT, nullptr, SCREEN_FAILED + "timed out"},
      {"stall mid-body", Call::screen,
       script({send("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 9000\r\n\r\n" + jpeg), stall()}),
       false, SHORT, nullptr, SCREEN_FAILED + "timed out"},
      {"slow steady picture is not cut", Call::screen,
       script({send("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 5000\r\n\r\n"),
               send(jpeg.substr(0, 1000)), pause(0.15), send(jpeg.substr(1000, 1000)), pause(0.15),
               send(jpeg.substr(2000, 1000)), pause(0.15), send(jpeg.substr(3000, 1000)), pause(0.15),
               send(jpeg.substr(4000))}),
       false, SHORT, value(jpeg), std::nullopt},
  };
}

class AgentReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(AgentReplyTest, ReadsTheReply) {
  const ReplyCase& c = GetParam();
  std::optional<RawHttpServer> server;
  int port = 0;
  if (c.refused) {
    port = refused_port();
  } else {
    server.emplace(c.script());
    port = server->port();
  }
  const DeviceRecord device = device_at(port);
  std::string got;
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  try {
    if (c.call == Call::json) {
      got = lan_protocol::write_compact(lan_protocol::Value(fetch_status(device, HASH, c.timeout)));
    } else {
      got = fetch_screen(device, HASH, 640, 50, 0, c.timeout);
    }
  } catch (const TeacherNetworkError& e) {
    error = e.what();
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!c.expected_error) {
    EXPECT_EQ(error, "");
    const std::string expected = c.expected_value();
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "reply differs";
  } else {
    EXPECT_EQ(error, *c.expected_error);
    EXPECT_TRUE(got.empty());
  }
  // A time-out ends about when it is due, not at some later whole-exchange limit.
  if (c.expected_error && c.expected_error->find("timed out") != std::string::npos) {
    EXPECT_GE(elapsed, c.timeout - 0.02);
    EXPECT_LT(elapsed, c.timeout + 0.25);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AgentReplyTest, ::testing::ValuesIn(reply_cases()),
                         [](const ::testing::TestParamInfo<ReplyCase>& row) {
                           std::string name = std::string(row.param.call == Call::json ? "json_" : "screen_") +
                                              row.param.description;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(AgentReplyTest, ConnectionTimeOutIsBounded) {
  // Nothing answers a connection attempt to this port on loopback: a
  // listening socket whose backlog is full leaves new attempts pending.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof where;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
  const int port = ntohs(where.sin_port);
  // Fill the backlog so further handshakes go unanswered.
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&where), sizeof where);
    fillers.push_back(c);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto started = std::chrono::steady_clock::now();
  std::string error;
  try {
    fetch_status(device_at(port), HASH, SHORT);
  } catch (const TeacherNetworkError& e) {
    error = e.what();
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  for (int c : fillers) ::close(c);
  ::close(fd);
  EXPECT_EQ(error, CONNECT_FAILED + "timed out");
  EXPECT_LT(elapsed, SHORT + 0.3);
}

}  // namespace
}  // namespace deskmora
