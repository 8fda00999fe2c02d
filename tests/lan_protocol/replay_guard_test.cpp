// The replay guard: remembering nonces for the lifetime, pruning before the
// lookup, and one winner among concurrent repeats.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "lan_protocol/clock.h"
#include "lan_protocol/replay_guard.h"

namespace lan_protocol {
namespace {

struct Step {
  const char* nonce;
  double now;
  bool accepted;
  const char* why;
};

void run(ReplayGuard& guard, const std::vector<Step>& steps) {
  for (const auto& s : steps) EXPECT_EQ(guard.accept(s.nonce, s.now), s.accepted) << s.why;
}

TEST(ReplayGuard, RemembersANonceForTheLifetime) {
  ReplayGuard guard;
  EXPECT_EQ(guard.lifetime_seconds(), 120.0);
  run(guard, {
                 {"a", 1000.0, true, "a new nonce"},
                 {"a", 1000.0, false, "the same nonce again"},
                 {"b", 1000.5, true, "another nonce"},
                 {"a", 1120.0, false, "exactly 120 s later the entry stays"},
                 {"a", 1120.001, true, "just after, it was dropped"},
                 {"a", 1200.0, false, "and is remembered anew"},
             });
}

TEST(ReplayGuard, RefusedRepeatDoesNotRenew) {
  ReplayGuard guard;
  run(guard, {
                 {"c", 0.0, true, "first acceptance"},
                 {"c", 100.0, false, "a repeat inside the lifetime"},
                 {"c", 120.5, true, "the lifetime counts from the first acceptance"},
             });
}

TEST(ReplayGuard, EarlierNowKeepsTheEntry) {
  ReplayGuard guard;
  run(guard, {
                 {"d", 2000.0, true, "accepted at 2000"},
                 {"d", 1500.0, false, "a clock that went back keeps the entry"},
                 {"e", 1500.0, true, "a new nonce at the earlier time"},
             });
}

TEST(ReplayGuard, PrunesEveryOldEntryBeforeTheLookup) {
  ReplayGuard guard;
  ASSERT_TRUE(guard.accept("x", 0.0));
  ASSERT_TRUE(guard.accept("y", 100.0));
  EXPECT_EQ(guard.size(), 2u);
  ASSERT_TRUE(guard.accept("z", 121.0));
  EXPECT_EQ(guard.size(), 2u) << "x is gone, y and z stay";
  EXPECT_FALSE(guard.accept("y", 220.0));
  EXPECT_EQ(guard.size(), 2u);
}

TEST(ReplayGuard, TakesItsLifetime) {
  ReplayGuard guard(10.0);
  run(guard, {{"n", 0.0, true, "new"}, {"n", 10.0, false, "at the cutoff"}, {"n", 10.5, true, "after it"}});
}

TEST(ReplayGuard, UsesTheWallClockWhenNoNowIsGiven) {
  double now = 5000.0;
  set_wall_clock([&now] { return now; });
  ReplayGuard guard;
  EXPECT_TRUE(guard.accept("w"));
  now = 5120.0;
  EXPECT_FALSE(guard.accept("w"));
  now = 5120.25;
  EXPECT_TRUE(guard.accept("w"));
  reset_wall_clock();
}

TEST(ReplayGuard, ExactlyOneOfManyConcurrentRepeatsIsAccepted) {
  constexpr int kThreads = 16;
  constexpr int kRounds = 50;
  ReplayGuard guard;
  for (int round = 0; round < kRounds; ++round) {
    const std::string nonce = "nonce-" + std::to_string(round);
    std::atomic<int> accepted{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        if (guard.accept(nonce, 1000.0)) ++accepted;
      });
    }
    for (auto& th : threads) th.join();
    ASSERT_EQ(accepted.load(), 1) << "round " << round;
  }
  EXPECT_EQ(guard.size(), static_cast<std::size_t>(kRounds));
}

TEST(ReplayGuard, DistinctConcurrentNoncesAreAllAccepted) {
  constexpr int kThreads = 16;
  constexpr int kPerThread = 500;
  ReplayGuard guard;
  std::atomic<int> accepted{0};
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kPerThread; ++i)
        if (guard.accept(std::to_string(t) + ":" + std::to_string(i), 1000.0)) ++accepted;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(accepted.load(), kThreads * kPerThread);
  EXPECT_EQ(guard.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace lan_protocol
