#include "console/platform/tcp_stream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "console/platform/sockets_started.h"
#include "console/platform/system_error_text.h"

#ifdef _WIN32
// winsock2.h comes after: the lean windows.h leaves out winsock 1, which
// would clash with it.
#include "console/platform/windows_headers.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace deskmora {

namespace {

#ifdef _WIN32
using NativeHandle = SOCKET;
int last_error() { return WSAGetLastError(); }
bool would_block(int code) { return code == WSAEWOULDBLOCK; }
bool interrupted(int code) { return code == WSAEINTR; }
void close_native(NativeHandle h) { closesocket(h); }
#else
using NativeHandle = int;
int last_error() { return errno; }
bool would_block(int code) { return code == EAGAIN || code == EWOULDBLOCK; }
bool interrupted(int code) { return code == EINTR; }
void close_native(NativeHandle h) { ::close(h); }
#endif

StreamStep failed(std::string error) { return StreamStep{StreamStatus::failed, 0, std::move(error)}; }
StreamStep failed_with(int code) { return failed(system_error_text(code)); }
StreamStep waiting() { return StreamStep{StreamStatus::waiting, 0, {}}; }
StreamStep done(std::size_t bytes = 0) { return StreamStep{StreamStatus::done, bytes, {}}; }

// Whole milliseconds, rounded up so that a short wait never becomes a spin.
int wait_milliseconds(double seconds) {
  if (!(seconds > 0.0)) return 0;
  return static_cast<int>(std::min(std::ceil(seconds * 1000.0), 1e9));
}

// The address to connect to, or the resolver's text for a name it can't
// give an IPv4 address for.
bool resolve(const std::string& host, int port, sockaddr_in& where, std::string& error) {
  where = sockaddr_in{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<unsigned short>(port));
  if (inet_pton(AF_INET, host.c_str(), &where.sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
#ifdef _WIN32
    error = system_error_text(status);
#else
    error = status == EAI_SYSTEM ? system_error_text(errno) : gai_strerror(status);
#endif
    if (found != nullptr) freeaddrinfo(found);
    return false;
  }
  where.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// The error a failed handshake left on the socket (0 for none).
int pending_error(NativeHandle h) {
  int code = 0;
  socklen_t length = sizeof code;
  if (getsockopt(h, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length) != 0) return last_error();
  return code;
}

enum class Readiness : std::uint8_t { ready, not_yet, broken };

// Winsock's select reports a failed non-blocking connect in the except set
// only (WSAPoll on Windows before 10 2004 does not report it at all), so
// Windows waits with select and other systems with poll.
Readiness wait_native(NativeHandle h, bool for_sending, double seconds) {
#ifdef _WIN32
  fd_set ready;
  fd_set broken;
  FD_ZERO(&ready);
  FD_ZERO(&broken);
  FD_SET(h, &ready);
  FD_SET(h, &broken);
  const int ms = wait_milliseconds(seconds);
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  const int count = ::select(0, for_sending ? nullptr : &ready, for_sending ? &ready : nullptr, &broken, &limit);
  if (count <= 0) return Readiness::not_yet;
  if (FD_ISSET(h, &broken)) return Readiness::broken;
  return Readiness::ready;
#else
  pollfd p{h, static_cast<short>(for_sending ? POLLOUT : POLLIN), 0};
  const int count = ::poll(&p, 1, wait_milliseconds(seconds));
  if (count <= 0) return Readiness::not_yet;
  // A hang-up or an error is for the next send or receive to tell.
  return Readiness::ready;
#endif
}

}  // namespace

TcpStream::~TcpStream() { close(); }

TcpStream::TcpStream(TcpStream&& other) noexcept : handle_(std::exchange(other.handle_, NO_HANDLE)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, NO_HANDLE);
  }
  return *this;
}

bool TcpStream::is_open() const { return handle_ != NO_HANDLE; }

void TcpStream::close() noexcept {
  if (is_open()) close_native(static_cast<NativeHandle>(std::exchange(handle_, NO_HANDLE)));
}

StreamStep TcpStream::connect(const std::string& host, int port) {
  close();
  ensure_sockets_started();
  sockaddr_in where{};
  std::string error;
  if (!resolve(host, port, where, error)) return failed(std::move(error));
#ifdef _WIN32
  const NativeHandle h = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (h == INVALID_SOCKET) return failed_with(last_error());
  handle_ = static_cast<Handle>(h);
  u_long non_blocking = 1;
  if (ioctlsocket(h, FIONBIO, &non_blocking) != 0) return failed_with(last_error());
#else
  const NativeHandle h = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (h < 0) return failed_with(last_error());
  handle_ = h;
#endif
  // A request written in pieces (a large body the system took in parts)
  // must not wait for the peer's delayed acknowledgement of the first.
  int no_delay = 1;
  setsockopt(h, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
  for (;;) {
    if (::connect(h, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0) return done();
    const int code = last_error();
    if (interrupted(code)) continue;
#ifdef _WIN32
    if (code == WSAEWOULDBLOCK) return waiting();
#else
    if (code == EINPROGRESS) return waiting();
#endif
    return failed_with(code);
  }
}

StreamStep TcpStream::wait_connected(double seconds) {
  const auto h = static_cast<NativeHandle>(handle_);
  switch (wait_native(h, true, seconds)) {
    case Readiness::not_yet:
      return waiting();
    case Readiness::broken:
    case Readiness::ready:
      break;
  }
  const int code = pending_error(h);
  if (code != 0) return failed_with(code);
  return done();
}

StreamStep TcpStream::send(std::string_view bytes) {
  const auto h = static_cast<NativeHandle>(handle_);
  for (;;) {
#ifdef _WIN32
    const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), 1U << 30));
    const int sent = ::send(h, bytes.data(), length, 0);
#else
    // A peer that hung up must not end the console with SIGPIPE.
    const ssize_t sent = ::send(h, bytes.data(), bytes.size(), MSG_NOSIGNAL);
#endif
    if (sent >= 0) return done(static_cast<std::size_t>(sent));
    const int code = last_error();
    if (interrupted(code)) continue;
    if (would_block(code)) return waiting();
    return failed_with(code);
  }
}

StreamStep TcpStream::receive(char* buffer, std::size_t capacity) {
  const auto h = static_cast<NativeHandle>(handle_);
  for (;;) {
#ifdef _WIN32
    const int got = ::recv(h, buffer, static_cast<int>(std::min<std::size_t>(capacity, 1U << 30)), 0);
#else
    const ssize_t got = ::recv(h, buffer, capacity, 0);
#endif
    if (got > 0) return done(static_cast<std::size_t>(got));
    if (got == 0) return StreamStep{StreamStatus::closed, 0, {}};
    const int code = last_error();
    if (interrupted(code)) continue;
    if (would_block(code)) return waiting();
    return failed_with(code);
  }
}

void TcpStream::wait(bool for_sending, double seconds) {
  wait_native(static_cast<NativeHandle>(handle_), for_sending, seconds);
}

}  // namespace deskmora
