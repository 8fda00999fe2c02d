// Every call of the agent client puts exactly these bytes on the wire: the
// agents verify the signature over them and agents built by others parse
// them, so header order, case and spelling are part of the protocol as it
// is spoken. The table was taken from what the client sent through libcurl
// 7.88.1 (Debian 12) before the exchange moved onto its own sockets; only
// the port and the three signed values change from one request to the next.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/network/agent_client.h"
#include "lan_protocol/http_auth.h"
#include "raw_http_server.h"

namespace deskmora {
namespace {

using namespace testing_support;

const std::string HASH = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";
const std::string THAI = "\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5";  // สวัสดี

struct BytesCase {
  const char* description;
  std::function<void(const DeviceRecord&)> call;
  // The request with {port}, {timestamp}, {nonce} and {signature} standing
  // for what changes.
  std::string expected;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.description; }

std::string get(const std::string& target) {
  return "GET " + target +
         " HTTP/1.1\r\n"
         "Host: 127.0.0.1:{port}\r\n"
         "X-Quorvane-Timestamp: {timestamp}\r\n"
         "X-Quorvane-Nonce: {nonce}\r\n"
         "X-Quorvane-Signature: {signature}\r\n"
         "Accept: application/json, image/jpeg\r\n"
         "Accept-Encoding: identity\r\n"
         "Connection: close\r\n"
         "User-Agent: Deskmora/1.0.4\r\n"
         "\r\n";
}

std::string post(const std::string& target, const std::string& body) {
  return "POST " + target +
         " HTTP/1.1\r\n"
         "Host: 127.0.0.1:{port}\r\n"
         "X-Quorvane-Timestamp: {timestamp}\r\n"
         "X-Quorvane-Nonce: {nonce}\r\n"
         "X-Quorvane-Signature: {signature}\r\n"
         "Accept: application/json, image/jpeg\r\n"
         "Content-Type: application/json\r\n"
         "Accept-Encoding: identity\r\n"
         "Connection: close\r\n"
         "User-Agent: Deskmora/1.0.4\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<BytesCase> bytes_cases() {
  return {
      {"status", [](const DeviceRecord& d) { fetch_status(d, HASH); }, get("/api/status")},
      {"screen", [](const DeviceRecord& d) { fetch_screen(d, HASH, 640, 50, 0); },
       get("/api/screen?width=640&quality=50&monitor=0")},
      {"power command", [](const DeviceRecord& d) { send_command(d, HASH, lan_protocol::PowerCommand::restart); },
       post("/api/command", R"({"command":"restart"})")},
      {"message", [](const DeviceRecord& d) { send_message(d, HASH, THAI); },
       post("/api/command", R"({"command":"message","message":")" + THAI + R"("})")},
      {"screen lock", [](const DeviceRecord& d) { send_screen_lock(d, HASH, true); },
       post("/api/command", R"({"command":"lock","message":")" + std::string(DEFAULT_LOCK_MESSAGE) +
                                R"(","duration_seconds":300})")},
      {"action", [](const DeviceRecord& d) { send_action(d, HASH, "unlock"); },
       post("/api/command", R"({"command":"unlock"})")},
      {"remote control request", [](const DeviceRecord& d) { request_remote_control(d, HASH); },
       post("/api/remote/request", R"({"teacher_label":"Quorvane Deskmora"})")},
      {"remote event",
       [](const DeviceRecord& d) {
         send_remote_event(d, HASH, "tok", lan_protocol::Object{{"action", "move"}, {"x", 0.5}}, 1);
       },
       post("/api/remote/event", R"({"session_token":"tok","monitor":1,"event":{"action":"move","x":0.5}})")},
      {"remote stop", [](const DeviceRecord& d) { stop_remote_control(d, HASH, "tok"); },
       post("/api/remote/stop", R"({"session_token":"tok"})")},
  };
}

void replace_all(std::string& text, const std::string& mark, const std::string& value) {
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
    text.replace(at, mark.size(), value);
  }
}

// The value of a header line as sent, searched for with its exact case.
std::string sent_value(const std::string& raw, const std::string& name) {
  const std::string mark = "\r\n" + name + ": ";
  const std::size_t at = raw.find(mark);
  if (at == std::string::npos) return "(absent)";
  const std::size_t start = at + mark.size();
  return raw.substr(start, raw.find("\r\n", start) - start);
}

class RequestBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(RequestBytesTest, AreTheBytesAgentsVerify) {
  const BytesCase& c = GetParam();
  const bool screen = c.expected.rfind("GET /api/screen", 0) == 0;
  RawHttpServer server({send(screen ? http_reply("HTTP/1.1 200 OK", {"Content-Type: image/jpeg"}, "JPEG")
                                    : json_reply("HTTP/1.1 200 OK", "{\"ok\":true}"))});
  DeviceRecord device;
  device.address = "127.0.0.1";
  device.port = server.port();
  device.computer_name = "PC-01";
  ASSERT_NO_THROW(c.call(device));
  const std::string sent = server.request();

  std::string expected = c.expected;
  replace_all(expected, "{port}", std::to_string(server.port()));
  for (const char* name : {"timestamp", "nonce", "signature"}) {
    replace_all(expected, std::string("{") + name + "}",
                sent_value(sent, std::string("X-Quorvane-") + static_cast<char>(name[0] - 'a' + 'A') + (name + 1)));
  }
  EXPECT_EQ(sent, expected);

  // The values taken from the request are the ones that sign it.
  const std::size_t head_end = sent.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  const std::string request_line = sent.substr(0, sent.find("\r\n"));
  const std::string method = request_line.substr(0, request_line.find(' '));
  const std::string target = request_line.substr(method.size() + 1, request_line.rfind(' ') - method.size() - 1);
  const lan_protocol::HeaderList signed_headers{
      {"X-Quorvane-Timestamp", sent_value(sent, "X-Quorvane-Timestamp")},
      {"X-Quorvane-Nonce", sent_value(sent, "X-Quorvane-Nonce")},
      {"X-Quorvane-Signature", sent_value(sent, "X-Quorvane-Signature")}};
  EXPECT_TRUE(
      lan_protocol::verify_http_auth(method, target, sent.substr(head_end + 4), signed_headers, HASH).accepted);
}

INSTANTIATE_TEST_SUITE_P(Table, RequestBytesTest, ::testing::ValuesIn(bytes_cases()),
                         [](const ::testing::TestParamInfo<BytesCase>& row) {
                           std::string name = row.param.description;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace deskmora
