// Minimal POSIX UDP sockets for the agent side (the console has its own seam).
#pragma once

#include <optional>
#include <string>

namespace agent {

class Udp {
 public:
  // Binds an IPv4 UDP socket to address:port (port 0: any). Throws
  // std::runtime_error naming the call and the system's reason.
  Udp(const std::string& address, int port);
  ~Udp();
  Udp(const Udp&) = delete;
  Udp& operator=(const Udp&) = delete;

  int port() const;
  // Best effort; a lost datagram is what UDP does anyway.
  void send_to(const std::string& bytes, const std::string& address, int port) const;

  struct Received {
    std::string bytes;
    std::string address;
    int port = 0;
  };
  // Waits up to `timeout_ms` for one datagram (up to 65535 bytes).
  std::optional<Received> receive(int timeout_ms) const;

 private:
  int fd_ = -1;
};

// Whether a dotted-decimal IPv4 address lies in 127.0.0.0/8.
bool is_loopback(const std::string& address);

}  // namespace agent
