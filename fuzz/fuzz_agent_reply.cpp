// libFuzzer harness for what a student computer's HTTP reply reaches: the
// input is the raw reply (status line, reason phrase, headers, body, in any
// shape), served by a server on 127.0.0.1 inside this process to the
// console's own agent client over a real connection through libcurl. The
// first byte picks the request: a JSON call (status) or a screen picture.
//
// Properties checked beyond "no crash, no sanitizer report": every call
// either gives a result or throws TeacherNetworkError, never anything else;
// the text the teacher would see is valid UTF-8; a picture is never empty
// nor larger than the console keeps.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "console/network/curl_global.h"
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
  static deskmora::CurlGlobal* curl = new deskmora::CurlGlobal;
  static ReplyServer* instance = new ReplyServer;
  (void)curl;
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ReplyServer& replies = server();
  const bool screen = (data[0] & 1) != 0;
  replies.set_reply(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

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
