// The requests the agent client sends, byte for byte: request line, the
// exact header set, the body, and the signature over them; clamps and trims
// happen before sending, and misuse sends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/network/agent_client.h"
#include "console/network/network_error.h"
#include "lan_protocol/http_auth.h"
#include "raw_http_server.h"

namespace deskmora {
namespace {

using namespace testing_support;
using lan_protocol::Object;

const std::string HASH = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
const std::string THAI = "\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5";  // สวัสดี

DeviceRecord device_at(int port) {
  DeviceRecord device;
  device.address = "127.0.0.1";
  device.port = port;
  device.computer_name = "PC-01";
  return device;
}

struct ParsedRequest {
  std::string request_line;
  lan_protocol::HeaderList headers;  // as sent
  std::map<std::string, std::string> by_name;  // lower-cased names
  std::string body;
};

ParsedRequest parse(const std::string& raw) {
  ParsedRequest parsed;
  const std::size_t head_end = raw.find("\r\n\r\n");
  EXPECT_NE(head_end, std::string::npos) << raw;
  if (head_end == std::string::npos) return parsed;
  const std::string head = raw.substr(0, head_end);
  parsed.body = raw.substr(head_end + 4);
  std::size_t line_start = 0;
  bool first = true;
  while (line_start <= head.size()) {
    std::size_t line_end = head.find("\r\n", line_start);
    if (line_end == std::string::npos) line_end = head.size();
    const std::string line = head.substr(line_start, line_end - line_start);
    if (first) {
      parsed.request_line = line;
      first = false;
    } else {
      const std::size_t colon = line.find(':');
      EXPECT_NE(colon, std::string::npos) << line;
      std::string name = line.substr(0, colon);
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      parsed.headers.emplace_back(name, value);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      EXPECT_EQ(parsed.by_name.count(name), 0u) << "header sent twice: " << name;
      parsed.by_name[name] = value;
    }
    line_start = line_end + 2;
  }
  return parsed;
}

std::string first_request_line(const std::string& raw) { return raw.substr(0, raw.find("\r\n")); }

using Call = std::function<void(const DeviceRecord&)>;

struct RequestCase {
  const char* description;
  Call call;
  std::string method;
  std::string target;
  std::string body;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.description; }

std::string repeat(const std::string& unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

std::vector<RequestCase> request_cases() {
  const std::string a1200(1200, 'a');
  return {
      {"status", [](const DeviceRecord& d) { fetch_status(d, HASH); }, "GET", "/api/status", ""},
      {"screen with defaults", [](const DeviceRecord& d) { fetch_screen(d, HASH); }, "GET",
       "/api/screen?width=640&quality=55&monitor=0", ""},
      {"thumbnail screen", [](const DeviceRecord& d) { fetch_screen(d, HASH, 640, 50, 0); }, "GET",
       "/api/screen?width=640&quality=50&monitor=0", ""},
      {"screen clamped up", [](const DeviceRecord& d) { fetch_screen(d, HASH, 100, 10, -1); }, "GET",
       "/api/screen?width=320&quality=30&monitor=0", ""},
      {"screen clamped down", [](const DeviceRecord& d) { fetch_screen(d, HASH, 5000, 95, 20); }, "GET",
       "/api/screen?width=3840&quality=85&monitor=15", ""},
      {"restart", [](const DeviceRecord& d) { send_command(d, HASH, lan_protocol::PowerCommand::restart); }, "POST",
       "/api/command", R"({"command":"restart"})"},
      {"shutdown", [](const DeviceRecord& d) { send_command(d, HASH, lan_protocol::PowerCommand::shutdown); }, "POST",
       "/api/command", R"({"command":"shutdown"})"},
      {"message trimmed, Thai raw",
       [](const DeviceRecord& d) { send_message(d, HASH, "\xe3\x80\x80 " + THAI + " \n"); }, "POST",
       "/api/command", R"({"command":"message","message":")" + THAI + R"("})"},
      {"message escapes", [](const DeviceRecord& d) { send_message(d, HASH, "a\"b\\c\nd/e\x1f" "f\x1f"); }, "POST",
       "/api/command", R"({"command":"message","message":"a\"b\\c\nd/e\u001ff"})"},
      {"message cut to 1000", [a1200](const DeviceRecord& d) { send_message(d, HASH, a1200); }, "POST",
       "/api/command", R"({"command":"message","message":")" + std::string(1000, 'a') + R"("})"},
      {"Thai message cut to 1000 code points",
       [](const DeviceRecord& d) { send_message(d, HASH, repeat(THAI, 200)); }, "POST", "/api/command",
       R"({"command":"message","message":")" + repeat(THAI, 166) + THAI.substr(0, 12) + R"("})"},
      {"lock with defaults", [](const DeviceRecord& d) { send_screen_lock(d, HASH, true); }, "POST", "/api/command",
       R"({"command":"lock","message":")" + std::string(DEFAULT_LOCK_MESSAGE) + R"(","duration_seconds":300})"},
      {"lock of 10 s asks for 30", [](const DeviceRecord& d) { send_screen_lock(d, HASH, true, "x", 10); }, "POST",
       "/api/command", R"({"command":"lock","message":"x","duration_seconds":30})"},
      {"lock past 1800 s", [](const DeviceRecord& d) { send_screen_lock(d, HASH, true, "x", 5000); }, "POST",
       "/api/command", R"({"command":"lock","message":"x","duration_seconds":1800})"},
      {"lock duration truncated", [](const DeviceRecord& d) { send_screen_lock(d, HASH, true, "x", 45.9); }, "POST",
       "/api/command", R"({"command":"lock","message":"x","duration_seconds":45})"},
      {"lock message of white space", [](const DeviceRecord& d) { send_screen_lock(d, HASH, true, " \t "); },
       "POST", "/api/command", R"({"command":"lock","message":"","duration_seconds":300})"},
      {"lock message cut to 500",
       [](const DeviceRecord& d) { send_screen_lock(d, HASH, true, std::string(600, 'm')); }, "POST",
       "/api/command",
       R"({"command":"lock","message":")" + std::string(500, 'm') + R"(","duration_seconds":300})"},
      {"unlock ignores message and duration",
       [](const DeviceRecord& d) { send_screen_lock(d, HASH, false, "ignored", 10); }, "POST", "/api/command",
       R"({"command":"unlock"})"},
      {"action with values",
       [](const DeviceRecord& d) { send_action(d, HASH, "note", Object{{"a", 1}, {"b", 0.5}, {"c", THAI}}); },
       "POST", "/api/command", R"({"command":"note","a":1,"b":0.5,"c":")" + THAI + R"("})"},
      {"action whose values name the command",
       [](const DeviceRecord& d) { send_action(d, HASH, "note", Object{{"x", true}, {"command", "lock"}}); },
       "POST", "/api/command", R"({"command":"lock","x":true})"},
      {"remote request with default label", [](const DeviceRecord& d) { request_remote_control(d, HASH); }, "POST",
       "/api/remote/request", R"({"teacher_label":"Quorvane Deskmora"})"},
      {"remote request label trimmed and cut",
       [](const DeviceRecord& d) { request_remote_control(d, HASH, "  " + std::string(100, 'L') + "  "); }, "POST",
       "/api/remote/request", R"({"teacher_label":")" + std::string(80, 'L') + R"("})"},
      {"remote event",
       [](const DeviceRecord& d) {
         send_remote_event(d, HASH, "t\xc3\xb6k",
                           Object{{"action", "move"}, {"x", 0.25}, {"y", 1.0}, {"text", THAI}}, 3);
       },
       "POST", "/api/remote/event",
       R"({"session_token":"t)" "\xc3\xb6" R"(k","monitor":3,"event":{"action":"move","x":0.25,"y":1.0,"text":")" +
           THAI + R"("}})"},
      {"remote event monitor clamped",
       [](const DeviceRecord& d) { send_remote_event(d, HASH, "tok", Object{{"action", "key"}}, 20); }, "POST",
       "/api/remote/event", R"({"session_token":"tok","monitor":15,"event":{"action":"key"}})"},
      {"remote event negative monitor",
       [](const DeviceRecord& d) { send_remote_event(d, HASH, "tok", Object{}, -4); }, "POST", "/api/remote/event",
       R"({"session_token":"tok","monitor":0,"event":{}})"},
      {"remote stop escapes non-ASCII",
       [](const DeviceRecord& d) { stop_remote_control(d, HASH, "t\xc3\xb6k\xf0\x9f\x98\x80"); }, "POST",
       "/api/remote/stop", R"({"session_token":"t\u00f6k\ud83d\ude00"})"},
  };
}

class AgentRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(AgentRequestTest, SendsExactBytes) {
  const RequestCase& c = GetParam();
  const bool screen = c.target.rfind("/api/screen", 0) == 0;
  RawHttpServer server({send(screen ? http_reply("HTTP/1.1 200 OK", {"Content-Type: image/jpeg"}, "JPEG")
                                    : json_reply("HTTP/1.1 200 OK", "{\"ok\":true}"))});
  const DeviceRecord device = device_at(server.port());
  ASSERT_NO_THROW(c.call(device));
  const ParsedRequest request = parse(server.request());

  EXPECT_EQ(request.request_line, c.method + " " + c.target + " HTTP/1.1");
  EXPECT_EQ(request.body, c.body);
  std::set<std::string> names;
  for (const auto& [name, value] : request.by_name) names.insert(name);
  std::set<std::string> expected_names{"host",   "x-quorvane-timestamp", "x-quorvane-nonce", "x-quorvane-signature",
                                       "accept", "accept-encoding",      "connection",       "user-agent"};
  if (c.method == "POST") {
    expected_names.insert("content-type");
    expected_names.insert("content-length");
  }
  EXPECT_EQ(names, expected_names);
  auto header = [&request](const std::string& name) {
    auto found = request.by_name.find(name);
    return found == request.by_name.end() ? std::string("(absent)") : found->second;
  };
  EXPECT_EQ(header("host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(header("accept"), "application/json, image/jpeg");
  EXPECT_EQ(header("accept-encoding"), "identity");
  EXPECT_EQ(header("connection"), "close");
  EXPECT_EQ(header("user-agent"), "Deskmora/1.0.4");
  if (c.method == "POST") {
    EXPECT_EQ(header("content-type"), "application/json");
    EXPECT_EQ(header("content-length"), std::to_string(c.body.size()));
  }
  EXPECT_EQ(header("x-quorvane-nonce").size(), 32u);
  EXPECT_EQ(header("x-quorvane-signature").size(), 64u);
  const auto verdict = lan_protocol::verify_http_auth(c.method, c.target, request.body, request.headers, HASH);
  EXPECT_TRUE(verdict.accepted);
  const auto foreign = lan_protocol::verify_http_auth(c.method, c.target, request.body, request.headers,
                                                      "6b86b273ff34fce19c6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b");
  EXPECT_FALSE(foreign.accepted);
}

INSTANTIATE_TEST_SUITE_P(Table, AgentRequestTest, ::testing::ValuesIn(request_cases()),
                         [](const ::testing::TestParamInfo<RequestCase>& row) {
                           std::string name = row.param.description;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(AgentRequestTest, EachRequestCarriesItsOwnNonce) {
  std::set<std::string> nonces;
  for (int i = 0; i < 3; ++i) {
    RawHttpServer server({send(json_reply("HTTP/1.1 200 OK", "{}"))});
    fetch_status(device_at(server.port()), HASH);
    nonces.insert(parse(server.request()).by_name["x-quorvane-nonce"]);
  }
  EXPECT_EQ(nonces.size(), 3u);
}

TEST(AgentRequestTest, ProxyFromTheEnvironmentIsNotUsed) {
  // A proxy that would refuse: reaching the agent proves it was bypassed.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(refused_port());
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) setenv(name, nowhere.c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  RawHttpServer server({send(json_reply("HTTP/1.1 200 OK", "{\"ok\":true}"))});
  std::string error;
  try {
    fetch_status(device_at(server.port()), HASH);
  } catch (const TeacherNetworkError& e) {
    error = e.what();
  }
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  EXPECT_EQ(error, "");
  EXPECT_EQ(first_request_line(server.request()), "GET /api/status HTTP/1.1");
}

TEST(AgentRequestTest, BuildRequestSignsWhatItSends) {
  DeviceRecord device = device_at(48000);
  device.address = "127.0.0.9";
  const AgentRequest post = _build_request(device, "post", "/api/command", R"({"command":"restart"})", HASH);
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.url, "http://127.0.0.9:48000/api/command");
  EXPECT_EQ(post.host, "127.0.0.9:48000");
  EXPECT_EQ(post.body, R"({"command":"restart"})");
  EXPECT_EQ(lan_protocol::find_header(post.headers, "Content-Type"), "application/json");
  EXPECT_EQ(lan_protocol::find_header(post.headers, "Accept"), "application/json, image/jpeg");
  EXPECT_TRUE(lan_protocol::verify_http_auth("POST", "/api/command", post.body, post.headers, HASH).accepted);

  const AgentRequest get = _build_request(device, "GET", "/api/status", "", HASH);
  EXPECT_EQ(lan_protocol::find_header(get.headers, "Content-Type"), "");
  EXPECT_TRUE(lan_protocol::verify_http_auth("GET", "/api/status", "", get.headers, HASH).accepted);
}

struct MisuseCase {
  const char* description;
  Call call;
  std::string expected_text;
};

TEST(AgentRequestTest, MisuseFailsBeforeAnythingIsSent) {
  const MisuseCase cases[] = {
      {"empty message", [](const DeviceRecord& d) { send_message(d, HASH, ""); }, "Message is required"},
      {"white-space message",
       [](const DeviceRecord& d) { send_message(d, HASH, " \t\n\xc2\xa0\xe3\x80\x80\xe2\x80\xa8"); },
       "Message is required"},
  };
  for (const MisuseCase& c : cases) {
    RawHttpServer server({send(json_reply("HTTP/1.1 200 OK", "{}"))});
    try {
      c.call(device_at(server.port()));
      ADD_FAILURE() << c.description << ": no error";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.expected_text) << c.description;
    }
    EXPECT_EQ(server.connections(), 0) << c.description;
  }
}

TEST(AgentRequestTest, ZeroWidthSpaceIsNotWhiteSpace) {
  RawHttpServer server({send(json_reply("HTTP/1.1 200 OK", "{}"))});
  send_message(device_at(server.port()), HASH, " \xe2\x80\x8b ");
  EXPECT_EQ(parse(server.request()).body, "{\"command\":\"message\",\"message\":\"\xe2\x80\x8b\"}");
}

}  // namespace
}  // namespace deskmora
