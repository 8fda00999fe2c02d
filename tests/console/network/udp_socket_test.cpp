// Datagrams read one after another on one socket: each brings exactly its
// own bytes, whatever came before it into the same buffer, and a datagram
// longer than asked for is reported cut, never passed off as shorter.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "console/platform/udp_socket.h"

namespace deskmora {
namespace {

TEST(UdpSocketReceive, EachDatagramBringsOnlyItsOwnBytes) {
  constexpr std::size_t CAPACITY = 64;
  struct Case {
    const char* description;
    std::string bytes;
    std::string kept;  // what receive keeps of it
  };
  const Case cases[] = {
      {"a long one", std::string(60, 'L'), std::string(60, 'L')},
      {"a short one after it", "abc", "abc"},
      {"an empty one", "", ""},
      {"exactly the capacity", std::string(CAPACITY, 'x'), std::string(CAPACITY, 'x')},
      {"one byte past it, cut", std::string(CAPACITY + 1, 'y'), std::string(CAPACITY, 'y')},
      {"far past it, cut", std::string(1000, 'z'), std::string(CAPACITY, 'z')},
      {"a short one after a cut one", "{\"ok\":1}", "{\"ok\":1}"},
  };
  UdpSocket receiver;
  receiver.bind("127.0.0.1", 0);
  receiver.set_timeouts(3.0);
  UdpSocket sender;
  sender.bind("127.0.0.1", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    sender.send_to(c.bytes, "127.0.0.1", receiver.local_port());
    const std::optional<Datagram> got = receiver.receive(CAPACITY);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes, c.kept);
    EXPECT_EQ(got->size, c.bytes.size());
    EXPECT_EQ(got->truncated(), c.bytes.size() > CAPACITY);
    EXPECT_EQ(got->address, "127.0.0.1");
    EXPECT_EQ(got->port, sender.local_port());
  }
  // A socket moved elsewhere keeps receiving, into a larger capacity too.
  UdpSocket moved = std::move(receiver);
  sender.send_to(std::string(200, 'm'), "127.0.0.1", moved.local_port());
  const std::optional<Datagram> got = moved.receive(4096);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->bytes, std::string(200, 'm'));
  EXPECT_FALSE(got->truncated());
}

}  // namespace
}  // namespace deskmora
