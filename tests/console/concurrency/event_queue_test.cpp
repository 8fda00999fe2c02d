#include "console/concurrency/event_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace deskmora {
namespace {

TEST(EventQueue, FirstInFirstOutWithPayloads) {
  EventQueue queue;
  EXPECT_FALSE(queue.try_pop().has_value());
  queue.push({"devices", std::vector<int>{1, 2}});
  queue.push({"discovery_error", std::string("เครือข่ายขัดข้อง")});
  queue.push({"thumbnail", {}});
  EXPECT_EQ(queue.size(), 3u);

  auto first = queue.try_pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, "devices");
  EXPECT_EQ(std::any_cast<std::vector<int>>(first->payload), (std::vector<int>{1, 2}));
  auto second = queue.try_pop();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, "discovery_error");
  EXPECT_EQ(std::any_cast<std::string>(second->payload), "เครือข่ายขัดข้อง");
  auto third = queue.try_pop();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->kind, "thumbnail");
  EXPECT_FALSE(third->payload.has_value());
  EXPECT_FALSE(queue.try_pop().has_value());
  EXPECT_EQ(queue.size(), 0u);
}

TEST(EventQueue, ConcurrentProducersLoseNothingAndKeepTheirOrder) {
  constexpr int kProducers = 8;
  constexpr int kEach = 2000;
  EventQueue queue;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kEach; ++i) queue.push({std::to_string(p), i});
    });
  }
  // Drain while they push, as the UI timer does.
  std::vector<int> next(kProducers, 0);
  int received = 0;
  bool in_order = true;
  auto drain = [&] {
    while (auto event = queue.try_pop()) {
      int p = std::stoi(event->kind);
      in_order = in_order && std::any_cast<int>(event->payload) == next[static_cast<std::size_t>(p)];
      ++next[static_cast<std::size_t>(p)];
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
