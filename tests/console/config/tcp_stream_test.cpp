// The platform's TCP stream on this system (run as a Windows program under
// Wine too, where a failed connect shows only in select's except set): a
// refused connection fails with the system's own text, and bytes cross both
// ways until the peer's close is seen.
#ifdef _WIN32
#include "console/platform/windows_headers.h"
// after windows.h, which they need
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <string>

#include "console/platform/sockets_started.h"
#include "console/platform/system_error_text.h"
#include "console/platform/tcp_stream.h"

namespace deskmora {
namespace {

#ifdef _WIN32
using RawSocket = SOCKET;
void close_raw(RawSocket s) { closesocket(s); }
const int REFUSED = WSAECONNREFUSED;
#else
using RawSocket = int;
void close_raw(RawSocket s) { ::close(s); }
const int REFUSED = ECONNREFUSED;
#endif

// A listening socket on 127.0.0.1 at a port the system picks.
struct Listener {
  RawSocket socket;
  int port = 0;

  Listener() {
    ensure_sockets_started();
    socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof where;
    EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    EXPECT_EQ(::listen(socket, 4), 0);
    EXPECT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&where), &length), 0);
    port = ntohs(where.sin_port);
  }
  ~Listener() { close_raw(socket); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
};

// Waits out a handshake in short steps, at most about five seconds.
StreamStep connected(TcpStream& stream, int port) {
  StreamStep step = stream.connect("127.0.0.1", port);
  for (int i = 0; i < 100 && step.status == StreamStatus::waiting; ++i) step = stream.wait_connected(0.05);
  return step;
}

TEST(TcpStreamTest, ARefusedConnectionFailsWithTheSystemsText) {
  int port = 0;
  {
    const Listener gone;  // closed again: nothing listens there now
    port = gone.port;
  }
  TcpStream stream;
  const StreamStep step = connected(stream, port);
  EXPECT_EQ(step.status, StreamStatus::failed);
  EXPECT_EQ(step.error, system_error_text(REFUSED));
}

TEST(TcpStreamTest, BytesCrossBothWaysAndThePeersCloseIsSeen) {
  const Listener listener;
  TcpStream stream;
  ASSERT_EQ(connected(stream, listener.port).status, StreamStatus::done);
  const RawSocket peer = ::accept(listener.socket, nullptr, nullptr);

  const std::string request = "ping";
  const StreamStep sent = stream.send(request);
  ASSERT_EQ(sent.status, StreamStatus::done);
  EXPECT_EQ(sent.bytes, request.size());
  char got[16] = {};
  EXPECT_EQ(::recv(peer, got, sizeof got, 0), 4);
  EXPECT_EQ(std::string(got, 4), "ping");

  char buffer[16];
  EXPECT_EQ(stream.receive(buffer, sizeof buffer).status, StreamStatus::waiting);  // nothing sent yet
  EXPECT_EQ(::send(peer, "pong", 4, 0), 4);
  close_raw(peer);
  std::string reply;
  StreamStep step;
  for (int i = 0; i < 100; ++i) {
    step = stream.receive(buffer, sizeof buffer);
    if (step.status == StreamStatus::done) reply.append(buffer, step.bytes);
    if (step.status == StreamStatus::closed || step.status == StreamStatus::failed) break;
    if (step.status == StreamStatus::waiting) stream.wait(false, 0.05);
  }
  EXPECT_EQ(reply, "pong");
  EXPECT_EQ(step.status, StreamStatus::closed);
}

}  // namespace
}  // namespace deskmora
