// A held request learns that its console hung up: the watch finds the
// connection among the process's sockets by its two ends.
#include "agent/connection_watch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace agent {
namespace {

struct Socket {
  int fd = -1;
  explicit Socket(int f) : fd(f) {}
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
  void close() {
    ::close(fd);
    fd = -1;
  }
};

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int port_of(int fd) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

TEST(ConnectionWatch, SeesTheClientHangUp) {
  Socket listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in any = loopback(0);
  ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(::listen(listener.fd, 1), 0);
  const int server_port = port_of(listener.fd);
  Socket client(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in to = loopback(server_port);
  ASSERT_EQ(::connect(client.fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  Socket served(::accept(listener.fd, nullptr, nullptr));
  ASSERT_GE(served.fd, 0);

  ConnectionWatch watch("127.0.0.1", port_of(client.fd), server_port);
  EXPECT_FALSE(watch.closed());
  client.close();
  EXPECT_TRUE(watch.closed());
}

TEST(ConnectionWatch, AConnectionItCannotFindCountsAsOpen) {
  ConnectionWatch watch("127.0.0.1", 1, 2);
  EXPECT_FALSE(watch.closed());
}

}  // namespace
}  // namespace agent
