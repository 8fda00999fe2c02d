// libFuzzer harness for what a student computer's HTTP reply reaches: the
// input is the raw reply (status line, reason phrase, headers, body, in any
// shape). It goes through the reply parser twice, whole and cut into the
// pieces the second byte picks, and then, served by a server on 127.0.0.1
// inside this process, to the console's own agent client over a real
// connection. The first byte picks the request: a JSON call (status) or a
// screen picture, with their limits.
//
// Properties checked beyond "no crash, no sanitizer report": however the
// bytes arrive the parser reads the same reply; a body never exceeds its
// limit; every call either gives a result or throws TeacherNetworkError,
// never anything else; the text the teacher would see is valid UTF-8; a
// picture is never empty nor larger than the console keeps.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "console/model/device_record.h"
#include "console/network/agent_client.h"
#include "console/network/http_reply_parser.h"
#include "console/network/network_error.h"
#include "lan_protocol/utf8.h"

namespace {

constexpr std::string_view kKey = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
// Each wait; the server closes the connection after its reply, so only a
// reply that promises more than it sends waits this long.
constexpr double kTimeout = 0.25;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_agent_reply: %s\n", what);
  std::abort();
}

// Serves the current reply to every connection: reads the request's head,
// writes the reply, closes. Lives for the whole run.
class ReplyServer {
 public:
  ReplyServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
    if (::listen(listener_, 16) != 0) fail("listen");
    socklen_t length = sizeof address;
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) fail("getsockname");
    port_ = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  int port() const { return port_; }

  void set_reply(std::string reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }

 private:
  void serve() {
    for (;;) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      std::string reply;
      {
        std::lock_guard lock(mutex_);
        reply = reply_;
      }
      std::size_t sent = 0;
      while (sent < reply.size()) {
        const ssize_t put = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<std::size_t>(put);
      }
      ::shutdown(connection, SHUT_RDWR);
      ::close(connection);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string reply_;
};

ReplyServer& server() {
  static ReplyServer* instance = new ReplyServer;
  return *instance;
}

struct Parsed {
  deskmora::HttpReplyParser::State state;
  deskmora::ExchangeResult result;
  std::string error;
};

// The reply fed in pieces of `step` bytes (all at once for 0), then closed.
Parsed parse(std::string_view reply, std::size_t step, const deskmora::ExchangeLimits& limits) {
  deskmora::HttpReplyParser parser(limits);
  std::string_view rest = reply;
  while (!rest.empty() && parser.state() == deskmora::HttpReplyParser::State::reading) {
    const std::size_t take = step == 0 ? rest.size() : std::min(step, rest.size());
    parser.feed(rest.substr(0, take));
    rest.remove_prefix(take);
  }
  parser.end_of_stream();
  return Parsed{parser.state(), parser.result(), parser.error()};
}

void check_parser(std::string_view reply, std::size_t step, const deskmora::ExchangeLimits& limits) {
  const Parsed whole = parse(reply, 0, limits);
  const Parsed pieces = parse(reply, step, limits);
  if (whole.state != pieces.state || whole.error != pieces.error || whole.result.status != pieces.result.status ||
      whole.result.reason != pieces.result.reason || whole.result.headers != pieces.result.headers ||
      whole.result.body != pieces.result.body || whole.result.got_status != pieces.result.got_status) {
    fail("the reply read in pieces differs from the reply read whole");
  }
  const bool success = whole.result.status >= 200 && whole.result.status <= 299;
  if (whole.result.body.size() > (success ? limits.success_body : limits.error_body)) fail("a body past its limit");
  if (!lan_protocol::utf8::is_valid(whole.result.reason)) fail("a reason phrase that is not UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ReplyServer& replies = server();
  const bool screen = (data[0] & 1) != 0;
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  deskmora::ExchangeLimits limits;
  limits.success_body = screen ? deskmora::MAX_SCREEN_BYTES : deskmora::MAX_JSON_REPLY_BYTES;
  limits.error_body = screen ? 0 : deskmora::MAX_JSON_REPLY_BYTES;
  limits.skip_error_body = screen;
  // Pieces of 1 to 8 bytes, or larger ones of up to 2 KiB.
  const std::size_t step = (data[0] & 0x10) != 0 ? 1 + (data[0] >> 5) : 256 * (1 + (data[0] >> 5));
  check_parser(reply, step, limits);
  // Small limits too, so a fuzzed reply reaches them.
  deskmora::ExchangeLimits small;
  small.success_body = 1 + (data[0] >> 1) % 64;
  small.error_body = (data[0] >> 2) % 16;
  check_parser(reply, step, small);
  replies.set_reply(reply);

  deskmora::DeviceRecord device;
  device.address = "127.0.0.1";
  device.port = replies.port();
  device.computer_name = "LAB-PC01";
  try {
    if (screen) {
      const std::string picture = deskmora::fetch_screen(device, kKey, 640, 50, 0, kTimeout);
      if (picture.empty()) fail("an empty picture was accepted");
      if (picture.size() > deskmora::MAX_SCREEN_BYTES) fail("a picture beyond the limit was kept");
    } else {
      (void)deskmora::fetch_status(device, kKey, kTimeout);
    }
  } catch (const deskmora::TeacherNetworkError& error) {
    if (!lan_protocol::utf8::is_valid(error.what())) fail("the teacher's error text is not UTF-8");
  } catch (...) {
    fail("a reply ended in something other than TeacherNetworkError");
  }
  return 0;
}
