// The agent's HTTP endpoint keeps listening when cpp-httplib's loop ends by
// itself: here its listening socket is shut down under it, as a failed
// accept does (on Windows, one client resetting before it was accepted).
#include "agent/http_api.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/fake_desktop.h"
#include "support/test_ports.h"

namespace agent {
namespace {

// The listening TCP socket of this process on `port`; -1 when none.
int listening_socket(int port) {
  DIR* dir = ::opendir("/proc/self/fd");
  int found = -1;
  while (dir != nullptr && found < 0) {
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const int fd = std::atoi(entry->d_name);
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_in local{};
    socklen_t local_size = sizeof local;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0 && ntohs(local.sin_port) == port) {
      found = fd;
    }
  }
  if (dir != nullptr) ::closedir(dir);
  return found;
}

bool answers(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2, 0);
  auto reply = client.Get("/api/status");
  return reply && reply->status == 401;  // unsigned: refused, but answered
}

TEST(HttpEndpoint, ListensAgainWhenItsLoopEndsByItself) {
  const int port = deskmora::testing::test_port(1701);
  testing::FakeDesktop desktop;
  AgentIdentity identity;
  identity.access_key_hash = std::string(64, 'a');
  identity.address = "127.0.0.1";
  identity.control_port = port;
  Agent agent(identity, desktop);
  RequestLog log("");
  WorkerPool pool(2);
  std::atomic<bool> stopping{false};
  HttpContext context{log, pool, stopping, nullptr};
  HttpEndpoint endpoint(agent, context);
  endpoint.start();
  ASSERT_TRUE(answers(port));

  const int fd = listening_socket(port);
  ASSERT_GE(fd, 0);
  ::shutdown(fd, SHUT_RDWR);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (endpoint.relistens() == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(endpoint.relistens(), 1);
  EXPECT_TRUE(answers(port));
  endpoint.join();
  EXPECT_FALSE(answers(port)) << "joined: nothing listens";
}

}  // namespace
}  // namespace agent
