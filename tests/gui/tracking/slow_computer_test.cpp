// A computer that holds the key but trickles its screens (twelve devices on
// one address, every transfer hanging): its cards say "● ไม่ตอบสนอง" while
// discovery still sees it, it holds no more than its share of the screen
// lane, and the honest computers keep their pictures and discovery its
// rounds. The clock is the test's; the hanging transfers are the fake's.
#include <string>
#include <vector>

#include "support/console_fixture.h"

namespace deskmora::testing {
namespace {

constexpr const char* SLOW_ADDRESS = "10.9.0.66";

std::vector<DeviceRecord> slow_devices(double seen) {
  std::vector<DeviceRecord> devices;
  for (int i = 0; i < 12; ++i) {
    DeviceRecord device = make_device(66, seen);
    device.port = 50001 + i;
    device.computer_name = "SLOW-" + std::to_string(i + 1);
    device.device_id = "slow-" + std::to_string(i + 1);
    devices.push_back(device);
  }
  return devices;
}

class SlowComputerTest : public ConsoleTest {
 protected:
  // A discovery round as the window runs it, answered with `devices`.
  void discovery_round(const std::vector<DeviceRecord>& devices) {
    const std::size_t before = network.discover_calls().size();
    network.set_devices(devices);
    window->refresh_discovery();
    ASSERT_TRUE(drain_until([&] { return network.discover_calls().size() > before && events.size() == 0 &&
                                         !window->discovery().running(); }));
  }
};

TEST_F(SlowComputerTest, ItsCardsGoUnresponsiveWhileTheHonestOnesKeepTheirPicturesAndDiscoveryGoesOn) {
  open_window_with_key();
  std::vector<DeviceRecord> honest;
  for (int i = 1; i <= 6; ++i) honest.push_back(make_device(i, now));
  const std::vector<DeviceRecord> slow = slow_devices(now);
  for (const DeviceRecord& device : slow) network.set_screen(device.key(), {ScreenAnswer::Kind::held, {}});
  std::vector<DeviceRecord> everyone = honest;
  everyone.insert(everyone.end(), slow.begin(), slow.end());
  discovery_round(everyone);
  ASSERT_EQ(card_count(), 18u);

  // Several rounds of pictures on the test's clock, a discovery round each
  // 4 s: the honest computers answer every time.
  for (int round = 0; round < 6; ++round) {
    window->refresh_thumbnails();
    ASSERT_TRUE(drain_until([&] {
      for (const DeviceRecord& device : honest) {
        if (entry(device.key())->screen.pending()) return false;
      }
      return true;
    })) << "round " << round;
    now += 2.0;
    if (round % 2 == 1) discovery_round(everyone);
  }

  // The slow computer holds at most half of the screen lane; the rest are
  // queued behind its own.
  int slow_asked = 0;
  for (const DeviceRecord& device : slow) slow_asked += network.requests_for(device.key());
  EXPECT_LE(slow_asked, static_cast<int>(context->workers.fair_share(2)));
  EXPECT_LE(context->workers.running_for(SLOW_ADDRESS), context->workers.fair_share(2));
  EXPECT_EQ(network.discover_calls().size(), 4u) << "every discovery round ran";

  for (const DeviceRecord& device : slow) {
    EXPECT_EQ(status_of(device.key()), CARD_STATUS_UNRESPONSIVE) << device.computer_name;
  }
  for (const DeviceRecord& device : honest) {
    EXPECT_NE(status_of(device.key()), CARD_STATUS_UNRESPONSIVE) << device.computer_name;
    EXPECT_TRUE(entry(device.key())->screen.source()) << device.computer_name;
    EXPECT_EQ(network.requests_for(device.key()), 6) << device.computer_name;
  }
  // Everyone answers discovery, so everyone is online.
  EXPECT_EQ(window->classroom().counts().online, 18);

  // The mark stays through discovery answers, and goes once a picture comes.
  const DeviceRecord& first = slow.front();
  network.set_screen(first.key(), {});
  network.release(first.key());
  ASSERT_TRUE(drain_until([&] { return !entry(first.key())->screen.pending(); }));
  EXPECT_NE(status_of(first.key()), CARD_STATUS_UNRESPONSIVE);
  EXPECT_EQ(status_of(slow.back().key()), CARD_STATUS_UNRESPONSIVE);
}

TEST_F(SlowComputerTest, AFailureAfterALongWaitMarksAFreshComputerAQuickOneDoesNot) {
  open_window_with_key();
  const DeviceRecord quick = make_device(1, now), hung = make_device(2, now);
  network.set_screen(quick.key(), {ScreenAnswer::Kind::failure, {}});
  network.set_screen(hung.key(), {ScreenAnswer::Kind::held, {}});
  discovery_round({quick, hung});
  window->refresh_thumbnails();
  ASSERT_TRUE(drain_until([&] { return !entry(quick.key())->screen.pending(); }));
  EXPECT_NE(status_of(quick.key()), CARD_STATUS_UNRESPONSIVE) << "one lost picture means nothing";

  // The hung one fails only after its deadline, seen by discovery all along.
  now += 9.0;
  discovery_round({quick, hung});
  network.set_screen(hung.key(), {ScreenAnswer::Kind::failure, {}});
  network.release(hung.key());
  ASSERT_TRUE(drain_until([&] { return !entry(hung.key())->screen.pending(); }));
  EXPECT_EQ(status_of(hung.key()), CARD_STATUS_UNRESPONSIVE);
  EXPECT_NE(status_of(quick.key()), CARD_STATUS_UNRESPONSIVE);
}

}  // namespace
}  // namespace deskmora::testing
