// What the service will know of a connected session helper: the kernel's
// record of the peer's process and user, and that user's name.
#include "agent/peer_user.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace agent {
namespace {

TEST(PeerUser, TheKernelNamesThePeersProcessAndUser) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  std::optional<PeerCredentials> peer = peer_credentials(pair[0]);
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->pid, ::getpid());
  EXPECT_EQ(peer->uid, ::getuid());
  EXPECT_EQ(peer->gid, ::getgid());
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(PeerUser, ADescriptorThatIsNoSocketHasNoPeer) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_FALSE(peer_credentials(pipe_ends[0]));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST(PeerUser, AKnownUserHasANameAndAnUnknownOneNone) {
  std::optional<std::string> me = user_full_name(::getuid());
  ASSERT_TRUE(me);
  EXPECT_FALSE(me->empty());
  EXPECT_EQ(me->find(','), std::string::npos);
  // The highest uid short of "none" is no one's.
  EXPECT_FALSE(user_full_name(static_cast<uid_t>(-2)));
}

}  // namespace
}  // namespace agent
