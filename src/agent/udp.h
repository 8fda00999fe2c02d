// The agent's UDP sockets: the discovery port and the reply sockets, over
// the one socket seam of the project (console/platform/udp_socket.h, BSD
// sockets and Winsock), in the shape the responder wants: a bound socket, a
// receive that waits a while, sends that never throw.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "console/platform/udp_socket.h"

namespace agent {

class Udp {
 public:
  // Binds an IPv4 UDP socket to address:port (port 0: any). Throws
  // std::runtime_error naming the call and the system's reason.
  Udp(const std::string& address, int port);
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
  // Waits up to `timeout_ms` for one datagram (up to 65535 bytes); nothing
  // when none came or the receive failed.
  std::optional<Received> receive(int timeout_ms) const;

 private:
  // The socket's time-outs are per socket, and a send may come from another
  // thread than the receive: one lock around each call.
  mutable std::mutex lock_;
  mutable deskmora::UdpSocket socket_;
  mutable int timeout_ms_ = 0;
};

// Whether a dotted-decimal IPv4 address lies in 127.0.0.0/8.
bool is_loopback(const std::string& address);

}  // namespace agent
