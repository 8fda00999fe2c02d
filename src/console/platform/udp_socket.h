// A small RAII IPv4 UDP socket: the one place that knows BSD sockets and
// Winsock. Failures throw SocketError with the system's own description.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace deskmora {

class SocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Datagram {
  std::string bytes;    // at most the capacity asked for
  std::string address;  // source IPv4 address, dotted decimal
  int port = 0;         // source port
  std::size_t size = 0;  // the datagram's real length; > bytes.size() when it was cut
  bool truncated() const { return size > bytes.size(); }
};

class UdpSocket {
 public:
  // Opens an unbound IPv4 UDP socket. Throws SocketError.
  UdpSocket();
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  void set_broadcast(bool enabled);
  // Time-out of every send and receive, in seconds (> 0).
  void set_timeouts(double seconds);
  // Asks for a receive buffer of `bytes` (forced past the system's cap where
  // the process may); returns the size the system granted.
  int set_receive_buffer(int bytes);
  void set_reuse_address(bool enabled);
  // Binds to a dotted-decimal IPv4 address ("0.0.0.0" for all) and port (0: any).
  void bind(std::string_view address, int port);
  // The local port (after bind or the first send), 0 when unknown.
  int local_port() const;

  // Sends one datagram to an IPv4 address (dotted decimal or host name).
  // Throws SocketError, with "timed out" when the send time-out passed.
  void send_to(std::string_view data, std::string_view address, int port);
  // Receives one datagram, keeping at most `capacity` bytes of it; nothing
  // when the receive time-out passed. Throws SocketError.
  std::optional<Datagram> receive(std::size_t capacity);

  // Closes now (the destructor closes otherwise). Idempotent.
  void close() noexcept;
  bool is_open() const;

 private:
#ifdef _WIN32
  using Handle = unsigned long long;  // SOCKET
#else
  using Handle = int;
#endif
  Handle handle_;
  // Where datagrams land before their own bytes are copied out: kept from
  // one receive to the next and never cleared, since a discovery round reads
  // dozens of small replies into room for the largest.
  std::unique_ptr<char[]> receive_buffer_;
  std::size_t receive_buffer_size_ = 0;
};

}  // namespace deskmora
