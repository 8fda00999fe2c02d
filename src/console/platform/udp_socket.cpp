#include "console/platform/udp_socket.h"

#include "console/platform/sockets_started.h"
#include "console/platform/system_error_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#ifdef _WIN32
// winsock2.h comes after: the lean windows.h leaves out winsock 1, which
// would clash with it.
#include "console/platform/windows_headers.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <mswsock.h>  // SIO_UDP_CONNRESET with mingw-w64
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace deskmora {

namespace {

#ifdef _WIN32
using NativeHandle = SOCKET;
const NativeHandle NO_SOCKET = INVALID_SOCKET;
int last_error() { return WSAGetLastError(); }
bool is_timeout(int code) { return code == WSAETIMEDOUT || code == WSAEWOULDBLOCK; }
bool is_interrupt(int code) { return code == WSAEINTR; }
std::string describe(int code) { return system_error_text(code); }
void close_native(NativeHandle h) { closesocket(h); }
#else
using NativeHandle = int;
const NativeHandle NO_SOCKET = -1;
int last_error() { return errno; }
bool is_timeout(int code) { return code == EAGAIN || code == EWOULDBLOCK; }
bool is_interrupt(int code) { return code == EINTR; }
std::string describe(int code) {
  char buffer[256] = {};
  // GNU strerror_r returns the text, which may or may not be in `buffer`.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return strerror_r(code, buffer, sizeof buffer);
#else
  strerror_r(code, buffer, sizeof buffer);
  return buffer;
#endif
}
void close_native(NativeHandle h) { ::close(h); }
#endif

[[noreturn]] void fail(int code) { throw SocketError(describe(code)); }

template <class H>
NativeHandle native(H h) {
  return static_cast<NativeHandle>(h);
}

sockaddr_in resolve(std::string_view address, int port) {
  sockaddr_in result{};
  result.sin_family = AF_INET;
  result.sin_port = htons(static_cast<unsigned short>(port));
  const std::string text(address);
  if (inet_pton(AF_INET, text.c_str(), &result.sin_addr) == 1) return result;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(text.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
#ifdef _WIN32
    throw SocketError(describe(status));
#else
    throw SocketError(status == EAI_SYSTEM ? describe(errno) : gai_strerror(status));
#endif
  }
  result.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return result;
}

void check_port(int port) {
  if (port < 0 || port > 65535) throw SocketError("port must be 0-65535");
}

}  // namespace

UdpSocket::UdpSocket() {
  ensure_sockets_started();
  const NativeHandle h = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (h == NO_SOCKET) fail(last_error());
  handle_ = static_cast<Handle>(h);
#ifdef _WIN32
  // Windows reports an ICMP port-unreachable as WSAECONNRESET on the next
  // receive of an unconnected socket; a datagram socket wants none of that.
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(h, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
#endif
}

UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : handle_(other.handle_),
      receive_buffer_(std::move(other.receive_buffer_)),
      receive_buffer_size_(std::exchange(other.receive_buffer_size_, 0)) {
  other.handle_ = static_cast<Handle>(NO_SOCKET);
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = static_cast<Handle>(NO_SOCKET);
    receive_buffer_ = std::move(other.receive_buffer_);
    receive_buffer_size_ = std::exchange(other.receive_buffer_size_, 0);
  }
  return *this;
}

bool UdpSocket::is_open() const { return native(handle_) != NO_SOCKET; }

void UdpSocket::close() noexcept {
  if (is_open()) {
    close_native(native(handle_));
    handle_ = static_cast<Handle>(NO_SOCKET);
  }
}

void UdpSocket::set_broadcast(bool enabled) {
  int value = enabled ? 1 : 0;
  if (setsockopt(native(handle_), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value),
                 sizeof value) != 0) {
    fail(last_error());
  }
}

void UdpSocket::set_reuse_address(bool enabled) {
  int value = enabled ? 1 : 0;
  if (setsockopt(native(handle_), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&value),
                 sizeof value) != 0) {
    fail(last_error());
  }
}

void UdpSocket::set_timeouts(double seconds) {
#ifdef _WIN32
  DWORD value = static_cast<DWORD>(std::llround(seconds * 1000.0));
  if (value == 0) value = 1;
#else
  const long long micros = std::max(1LL, static_cast<long long>(std::llround(seconds * 1e6)));
  timeval value{};
  value.tv_sec = static_cast<time_t>(micros / 1000000);
  value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
#endif
  for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    if (setsockopt(native(handle_), SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value) !=
        0) {
      fail(last_error());
    }
  }
}

int UdpSocket::set_receive_buffer(int bytes) {
  const NativeHandle h = native(handle_);
#ifdef SO_RCVBUFFORCE
  // Past net.core.rmem_max only with CAP_NET_ADMIN; otherwise the plain
  // option below gets what the cap allows.
  if (setsockopt(h, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
#endif
  {
    if (setsockopt(h, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes) != 0) {
      fail(last_error());
    }
  }
  int granted = 0;
  socklen_t length = sizeof granted;
  if (getsockopt(h, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length) != 0) fail(last_error());
  return granted;
}

void UdpSocket::bind(std::string_view address, int port) {
  check_port(port);
  const sockaddr_in where = resolve(address, port);
  if (::bind(native(handle_), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) fail(last_error());
}

int UdpSocket::local_port() const {
  sockaddr_in where{};
  socklen_t length = sizeof where;
  if (getsockname(native(handle_), reinterpret_cast<sockaddr*>(&where), &length) != 0) return 0;
  return ntohs(where.sin_port);
}

void UdpSocket::send_to(std::string_view data, std::string_view address, int port) {
  check_port(port);
  const sockaddr_in where = resolve(address, port);
  for (;;) {
    const auto sent = ::sendto(native(handle_), data.data(), static_cast<int>(data.size()), 0,
                               reinterpret_cast<const sockaddr*>(&where), sizeof where);
    if (sent >= 0) return;
    const int code = last_error();
    if (is_interrupt(code)) continue;
    if (is_timeout(code)) throw SocketError("timed out");
    fail(code);
  }
}

std::optional<Datagram> UdpSocket::receive(std::size_t capacity) {
  Datagram datagram;
  // Room for `capacity` bytes and one more, so recvfrom is never handed an
  // empty buffer; only what a datagram brings is copied out of it.
  if (receive_buffer_size_ < capacity + 1) {
    receive_buffer_ = std::make_unique_for_overwrite<char[]>(capacity + 1);
    receive_buffer_size_ = capacity + 1;
  }
  char* const buffer = receive_buffer_.get();
  sockaddr_in from{};
  for (;;) {
    socklen_t from_length = sizeof from;
#ifdef _WIN32
    // Winsock has no MSG_TRUNC: a datagram longer than the buffer fails with
    // WSAEMSGSIZE after filling it, which tells the same thing.
    const int got = ::recvfrom(native(handle_), buffer, static_cast<int>(capacity), 0,
                               reinterpret_cast<sockaddr*>(&from), &from_length);
    if (got < 0) {
      const int code = last_error();
      if (code == WSAEMSGSIZE) {
        datagram.size = capacity + 1;
        datagram.bytes.assign(buffer, capacity);
        break;
      }
      if (is_interrupt(code)) continue;
      if (is_timeout(code)) return std::nullopt;
      fail(code);
    }
    datagram.size = static_cast<std::size_t>(got);
    datagram.bytes.assign(buffer, datagram.size);
    break;
#else
    // MSG_TRUNC makes the kernel report the datagram's real length, so a cut
    // datagram can never pass for a shorter, complete one.
    const ssize_t got = ::recvfrom(native(handle_), buffer, capacity, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &from_length);
    if (got < 0) {
      const int code = last_error();
      if (is_interrupt(code)) continue;
      if (is_timeout(code)) return std::nullopt;
      fail(code);
    }
    datagram.size = static_cast<std::size_t>(got);
    datagram.bytes.assign(buffer, std::min(datagram.size, capacity));
    break;
#endif
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  datagram.address = text;
  datagram.port = ntohs(from.sin_port);
  return datagram;
}

}  // namespace deskmora
