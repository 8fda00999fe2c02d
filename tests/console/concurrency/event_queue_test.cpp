/*
 * Checks a queue that carries variant events from pushing threads to one consumer and calls a
 * waker when there is something to take. The single-threaded tests fix the wake rule: one wake
 * starts a burst, and another comes only after a pop has found the queue empty. The threaded tests
 * then push from several producers at once and check that nothing is lost. Since the wake is not
 * repeated, a consumer has to keep popping until it gets nothing.
 */
#include "console/concurrency/event_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace deskmora {
namespace {

struct Found {
  std::vector<int> keys;
};
struct Failed {
  std::string error;
};
// Tells the threaded tests who pushed an event and when: sequence counts up from 0 within one
// producer, so order can be checked per producer even when the producers interleave.
struct Produced {
  int producer = 0;
  int sequence = 0;
};
using TestEvent = std::variant<Found, Failed, Produced>;

TEST(EventQueue, FirstInFirstOutWithPayloads) {
  EventQueue<TestEvent> queue;
  // Popping an empty queue returns at once with no value instead of blocking.
  EXPECT_FALSE(queue.try_pop().has_value());
  queue.push(Found{{1, 2}});
  queue.push(Failed{"เครือข่ายขัดข้อง"});
  queue.push(Produced{});
  EXPECT_EQ(queue.size(), 3u);

  auto first = queue.try_pop();
  ASSERT_TRUE(first);
  ASSERT_TRUE(std::holds_alternative<Found>(*first));
  EXPECT_EQ(std::get<Found>(*first).keys, (std::vector<int>{1, 2}));
  auto second = queue.try_pop();
  ASSERT_TRUE(second);
  ASSERT_TRUE(std::holds_alternative<Failed>(*second));
  EXPECT_EQ(std::get<Failed>(*second).error, "เครือข่ายขัดข้อง");
  auto third = queue.try_pop();
  ASSERT_TRUE(third);
  EXPECT_TRUE(std::holds_alternative<Produced>(*third));
  EXPECT_FALSE(queue.try_pop().has_value());
  EXPECT_EQ(queue.size(), 0u);
}

TEST(EventQueue, APushWakesTheConsumerOncePerBurstUntilItFindsTheQueueEmpty) {
  EventQueue<TestEvent> queue;
  int wakes = 0;
  queue.push(Produced{0, 0});  // before anyone listens
  // Setting a waker on a queue that already holds an event calls it immediately, otherwise the
  // event pushed earlier would sit there unannounced.
  queue.set_waker([&wakes] { ++wakes; });
  EXPECT_EQ(wakes, 1) << "what was already waiting";
  queue.push(Produced{0, 1});
  EXPECT_EQ(wakes, 1) << "one wake for the burst";
  ASSERT_TRUE(queue.try_pop());
  queue.push(Produced{0, 2});  // while the consumer is still taking them
  EXPECT_EQ(wakes, 1);
  ASSERT_TRUE(queue.try_pop());
  ASSERT_TRUE(queue.try_pop());
  // This failed pop matters as much as the three before it: taking the last event does not end the
  // burst, finding nothing does, and only then may the next push wake again.
  EXPECT_FALSE(queue.try_pop());
  queue.push(Produced{0, 3});  // after it found none
  EXPECT_EQ(wakes, 2);
  queue.set_waker({});
  ASSERT_TRUE(queue.try_pop());
  EXPECT_FALSE(queue.try_pop());
  queue.push(Produced{0, 4});
  EXPECT_EQ(wakes, 2) << "nobody listens any more";
}

TEST(EventQueue, AnUnannouncedPushWakesNobodyAndGoesWithTheNextBurstInItsPlace) {
  EventQueue<TestEvent> queue;
  int wakes = 0;
  queue.set_waker([&wakes] { ++wakes; });
  EXPECT_FALSE(queue.unannounced());
  queue.push_unannounced(Produced{0, 0});
  queue.push_unannounced(Produced{0, 1});
  EXPECT_EQ(wakes, 0);
  EXPECT_TRUE(queue.unannounced()) << "the consumer's own rhythm must take them";
  // The announced push covers the two quiet ones before it: one wake, three events waiting, and
  // unannounced() turns false.
  queue.push(Produced{0, 2});
  EXPECT_EQ(wakes, 1);
  EXPECT_FALSE(queue.unannounced()) << "a drain is coming for them all";
  queue.push_unannounced(Produced{0, 3});  // joins the burst already announced
  EXPECT_FALSE(queue.unannounced());
  for (int sequence = 0; sequence < 4; ++sequence) {
    const auto event = queue.try_pop();
    ASSERT_TRUE(event);
    // Quiet and announced events share one line, so they come out as 0, 1, 2, 3 in the order they
    // were pushed.
    EXPECT_EQ(std::get<Produced>(*event).sequence, sequence);
  }
  EXPECT_FALSE(queue.try_pop());
  queue.push_unannounced(Produced{0, 4});
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(queue.unannounced());
  queue.set_waker({});
}

TEST(EventQueue, AConsumerThatDrainsOnEachWakeSeesEveryEvent) {
  // Wakes hand over to a consumer thread, as the UI thread's event loop
  // takes them; it drains until empty on each, and must end with every
  // event taken without ever being woken for a burst it already took.
  constexpr int kProducers = 4;
  constexpr int kEach = 2000;
  EventQueue<TestEvent> queue;
  std::mutex mutex;
  std::condition_variable changed;
  int pending_wakes = 0;
  int wakes = 0;
  queue.set_waker([&] {
    std::lock_guard lock(mutex);
    ++pending_wakes;
    ++wakes;
    changed.notify_one();
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kEach; ++i) queue.push(Produced{p, i});
    });
  }
  int received = 0;
  while (received < kProducers * kEach) {
    {
      std::unique_lock lock(mutex);
      // Wakes are counted rather than flagged, so one that arrives during a drain is still there
      // for the next wait. The time limit turns a lost wake into a failure.
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return pending_wakes > 0; }))
          << received << " received, then no wake";
      --pending_wakes;
    }
    while (queue.try_pop()) ++received;
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(received, kProducers * kEach);
  EXPECT_FALSE(queue.try_pop());
  std::lock_guard lock(mutex);
  EXPECT_LE(wakes, received);
  // One wake may be left over, when an earlier drain already took the event it was raised for.
  EXPECT_LE(pending_wakes, 1);
}

TEST(EventQueue, ConcurrentProducersLoseNothingAndKeepTheirOrder) {
  constexpr int kProducers = 8;
  constexpr int kEach = 2000;
  EventQueue<TestEvent> queue;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kEach; ++i) queue.push(Produced{p, i});
    });
  }
  // Drain while they push, as the UI timer does.
  std::vector<int> next(kProducers, 0);
  int received = 0;
  bool in_order = true;
  auto drain = [&] {
    while (auto event = queue.try_pop()) {
      const Produced& produced = std::get<Produced>(*event);
      // next holds the sequence expected from each producer. If producer 3 is due 5 and 6 arrives,
      // in_order turns false and stays so, while the counting goes on.
      in_order = in_order && produced.sequence == next[static_cast<std::size_t>(produced.producer)];
      ++next[static_cast<std::size_t>(produced.producer)];
      ++received;
    }
  };
  while (received < kProducers * kEach / 2) drain();
  for (auto& t : producers) t.join();
  drain();
  EXPECT_EQ(received, kProducers * kEach);
  EXPECT_TRUE(in_order);
}

}  // namespace
}  // namespace deskmora
