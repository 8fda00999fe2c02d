// A one-connection HTTP server on 127.0.0.1 for client tests: it records the
// request bytes exactly as they arrived and then plays a script of raw
// replies (bytes, pauses, stalls, early closes, resets). Bounded: it gives up
// after a few seconds whatever the client does.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace deskmora::testing_support {

struct Step {
  enum class Kind { send, pause, stall, reset };
  Kind kind = Kind::send;
  std::string bytes;     // send
  double seconds = 0.0;  // pause: sleep; stall: wait for the client to hang up, at most this long
};

inline Step send(std::string bytes) { return Step{Step::Kind::send, std::move(bytes), 0.0}; }
inline Step pause(double seconds) { return Step{Step::Kind::pause, {}, seconds}; }
inline Step stall(double seconds = 5.0) { return Step{Step::Kind::stall, {}, seconds}; }
// Ends the connection with a reset (RST) instead of an orderly close.
inline Step reset() { return Step{Step::Kind::reset, {}, 0.0}; }

// Status line, Content-Length, the given header lines, the body.
inline std::string http_reply(const std::string& status_line, const std::vector<std::string>& headers,
                              const std::string& body) {
  std::string out = status_line + "\r\n";
  for (const std::string& h : headers) out += h + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return out + body;
}

inline std::string json_reply(const std::string& status_line, const std::string& body) {
  return http_reply(status_line, {"Content-Type: application/json"}, body);
}

class RawHttpServer {
 public:
  explicit RawHttpServer(std::vector<Step> script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("socket");
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof where;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
      ::close(listener_);
      throw std::runtime_error("bind/listen");
    }
    port_ = ntohs(where.sin_port);
    thread_ = std::thread([this] { run(); });
  }

  ~RawHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_; }
  // The request bytes; waits until the server has finished with the connection.
  std::string request() {
    for (int i = 0; i < 400 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> hold(lock_);
    return request_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  bool wait_readable(int fd, double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!stop_ && Clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  void run() {
    if (!wait_readable(listener_, 10.0)) {
      done_ = true;
      return;
    }
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) {
      done_ = true;
      return;
    }
    ++connections_;
    read_request(connection);
    play(connection);
    ::close(connection);
    done_ = true;
  }

  void read_request(int connection) {
    std::string data;
    std::size_t wanted = std::string::npos;
    char buffer[65536];
    while (data.size() < wanted && wait_readable(connection, 3.0)) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      data.append(buffer, static_cast<std::size_t>(got));
      const std::size_t end = data.find("\r\n\r\n");
      if (end != std::string::npos && wanted == std::string::npos) {
        std::size_t body = 0;
        const std::string head = data.substr(0, end);
        for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
          const std::size_t at = head.find(name);
          if (at != std::string::npos) body = std::stoul(head.substr(at + std::string(name).size()));
        }
        wanted = end + 4 + body;
      }
    }
    std::lock_guard<std::mutex> hold(lock_);
    request_ = data;
  }

  void play(int connection) {
    for (const Step& step : script_) {
      switch (step.kind) {
        case Step::Kind::send: {
          std::size_t sent = 0;
          while (sent < step.bytes.size() && !stop_) {
            pollfd p{connection, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::send(connection, step.bytes.data() + sent, step.bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the client hung up
            sent += static_cast<std::size_t>(n);
          }
          break;
        }
        case Step::Kind::reset: {
          const linger abrupt{1, 0};
          ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
          return;
        }
        case Step::Kind::pause:
          std::this_thread::sleep_for(std::chrono::duration<double>(step.seconds));
          break;
        case Step::Kind::stall: {
          const auto until = Clock::now() + std::chrono::duration<double>(step.seconds);
          char sink[4096];
          while (!stop_ && Clock::now() < until) {
            pollfd p{connection, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::recv(connection, sink, sizeof sink, 0) <= 0) return;
          }
          break;
        }
      }
    }
  }

  std::vector<Step> script_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<int> connections_{0};
  std::mutex lock_;
  std::string request_;
};

// A port on 127.0.0.1 with nothing listening.
inline int refused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof where;
  ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
  ::close(fd);
  return ntohs(where.sin_port);
}

}  // namespace deskmora::testing_support
