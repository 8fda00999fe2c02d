// The agent's UDP sockets over the platform's socket seam: which senders
// count as this computer, and a datagram there and back on the loopback.
#include "agent/udp.h"

#include <gtest/gtest.h>

namespace agent {
namespace {

TEST(IsLoopback, OnlyDottedQuadsOf127) {
  struct Row {
    const char* address;
    bool loopback;
  };
  const Row rows[] = {
      {"127.0.0.1", true},      {"127.255.255.254", true}, {"127.1.2.3", true},  {"128.0.0.1", false},
      {"10.0.0.127", false},    {"127.0.0", false},        {"127.0.0.1.", false}, {"127.0.0.256", false},
      {"127.0.0.1 ", false},    {"0127.0.0.1", false},     {"", false},           {"127..0.1", false},
      {"localhost", false},     {"127.0.0.-1", false},     {"127.00.0.1", false}, {"127.0.0.0", true},
  };
  for (const Row& r : rows) EXPECT_EQ(is_loopback(r.address), r.loopback) << '"' << r.address << '"';
}

TEST(Udp, ADatagramThereAndBackOnTheLoopback) {
  Udp server("127.0.0.1", 0);
  Udp client("127.0.0.1", 0);
  ASSERT_GT(server.port(), 0);
  EXPECT_FALSE(server.receive(10)) << "nothing was sent yet";
  client.send_to("ping", "127.0.0.1", server.port());
  std::optional<Udp::Received> got = server.receive(2000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "ping");
  EXPECT_EQ(got->address, "127.0.0.1");
  EXPECT_EQ(got->port, client.port());
}

TEST(Udp, APortInUseIsRefusedWithItsAddress) {
  Udp first("127.0.0.1", 0);
  try {
    Udp second("127.0.0.1", first.port());
    FAIL() << "bound a port already bound";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("bind 127.0.0.1:" + std::to_string(first.port())), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace agent
