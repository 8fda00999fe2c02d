// A non-blocking IPv4 TCP connection: the one place that knows BSD stream
// sockets and Winsock. No call blocks except wait(), which waits as long as
// it is told, so the caller keeps its own time-outs and can give up at any
// step. Failures come back as values with the system's own text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace deskmora {

enum class StreamStatus : std::uint8_t {
  done,     // the step happened: the connection is made, or bytes moved
  waiting,  // nothing to do yet: wait() and try again
  closed,   // (receive) the peer has ended its side of the connection
  failed,   // the connection is unusable; `error` says why
};

struct StreamStep {
  StreamStatus status = StreamStatus::done;
  std::size_t bytes = 0;  // moved by a send or a receive that is done
  std::string error;      // the system's text when failed
};

class TcpStream {
 public:
  TcpStream() = default;  // nothing open
  ~TcpStream();
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  // Opens a socket and starts connecting it to `host` (dotted decimal, or a
  // name looked up for IPv4) at `port`: waiting while the handshake is
  // under way, done when it is made already, failed with the system's text
  // (the resolver's for a name it doesn't know).
  StreamStep connect(const std::string& host, int port);
  // Waits at most `seconds` for the handshake that connect() started: done
  // once connected, waiting while it still isn't, failed with the reason the
  // peer or the network gave.
  StreamStep wait_connected(double seconds);

  // Sends what the system takes of `bytes` now (done, with how many).
  StreamStep send(std::string_view bytes);
  // Receives what has arrived, at most `capacity` bytes into `buffer`.
  StreamStep receive(char* buffer, std::size_t capacity);
  // Waits at most `seconds` until receive() (or, `for_sending`, send()) has
  // something to do, the connection failed or the time passed.
  void wait(bool for_sending, double seconds);

  // Closes now (the destructor closes otherwise); idempotent. Unread bytes
  // left make the system reset the connection, which a peer still sending
  // a reply nobody wants may see.
  void close() noexcept;
  bool is_open() const;

 private:
#ifdef _WIN32
  using Handle = unsigned long long;  // SOCKET
  static constexpr Handle NO_HANDLE = ~0ULL;
#else
  using Handle = int;
  static constexpr Handle NO_HANDLE = -1;
#endif
  Handle handle_ = NO_HANDLE;
};

}  // namespace deskmora
