// The bounds of a discovery round: devices per address, per round and in
// the table, the excess skipped with one line in the log.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "console/app/classroom/classroom_model.h"
#include "support/classroom_fakes.h"
#include "support/temp_dir.h"

namespace deskmora::testing {
namespace {

// `count` devices of one host, each on its own port.
std::vector<DeviceRecord> one_host(const std::string& address, int count, int first_port = 20000) {
  std::vector<DeviceRecord> devices;
  for (int i = 0; i < count; ++i) {
    DeviceRecord device = make_device(1, 1000.0);
    device.address = address;
    device.port = first_port + i;
    device.computer_name = "HOST-" + std::to_string(i);
    device.device_id = address + "-" + std::to_string(i);
    devices.push_back(device);
  }
  return devices;
}

std::size_t count_at(const ClassroomModel& model, const std::string& address) {
  std::size_t count = 0;
  for (const auto& [key, entry] : model.devices()) count += entry.record.address == address ? 1 : 0;
  return count;
}

class RoundBoundsTest : public ::testing::Test {
 protected:
  // Applies `round`, returning what it wrote to standard error.
  std::string apply(std::vector<DeviceRecord> round, std::size_t& skipped) {
    ::testing::internal::CaptureStderr();
    skipped = model.apply_round(std::move(round));
    return ::testing::internal::GetCapturedStderr();
  }

  TempDir data;
  ClassroomStore store{data.data_dir()};
  double now = 1000.0;
  ClassroomModel model{store, [this] { return now; }};
};

TEST_F(RoundBoundsTest, AHostAnsweringForThousandsKeepsItsFirst64AndTheRestAreSkippedWithOneLine) {
  std::vector<DeviceRecord> round = one_host("10.9.7.7", 3000);
  for (int i = 1; i <= 10; ++i) round.push_back(make_device(i, now));
  std::size_t skipped = 0;
  const std::string log = apply(round, skipped);
  EXPECT_EQ(skipped, 3000u - MAX_DEVICES_PER_ADDRESS);
  EXPECT_EQ(count_at(model, "10.9.7.7"), MAX_DEVICES_PER_ADDRESS);
  EXPECT_EQ(model.devices().size(), MAX_DEVICES_PER_ADDRESS + 10) << "the honest computers all come in";
  EXPECT_EQ(model.find(round.front().key()) != nullptr, true) << "the first answers are the ones kept";
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("deskmora: discovery: 2936 answers skipped"), std::string::npos) << log;
  EXPECT_EQ(store.data().find("devices")->as_object().size(), MAX_DEVICES_PER_ADDRESS + 10)
      << "only what was taken is remembered";

  // The next round of the same answers: the known devices are refreshed,
  // the excess skipped again, nothing else changes.
  now += 4.0;
  EXPECT_EQ(apply(round, skipped), "") << "the same flood again is not logged again";
  EXPECT_EQ(skipped, 3000u - MAX_DEVICES_PER_ADDRESS);
  EXPECT_EQ(model.find(round.front().key())->record.last_seen, now);
}

TEST_F(RoundBoundsTest, ARoundTakesAtMost1000AndTheTableHoldsAtMost1000) {
  struct Case {
    const char* name;
    int hosts;         // hosts of 50 devices each, in this round
    std::size_t taken;  // new devices in the table after it
    std::size_t skipped;
  };
  // Each case's round comes after the ones before.
  const Case cases[] = {
      {"a_round_of_1250", 25, 1000, 250},
      {"a_full_table_takes_no_new_ones", 5, 1000, 250},
  };
  int host = 0;
  for (const Case& c : cases) {
    std::vector<DeviceRecord> round;
    for (int h = 0; h < c.hosts; ++h, ++host) {
      const std::vector<DeviceRecord> devices = one_host("10.8." + std::to_string(host) + ".1", 50);
      round.insert(round.end(), devices.begin(), devices.end());
    }
    std::size_t skipped = 0;
    apply(round, skipped);
    EXPECT_EQ(skipped, c.skipped) << c.name;
    EXPECT_EQ(model.devices().size(), c.taken) << c.name;
    now += 1.0;
  }
}

}  // namespace
}  // namespace deskmora::testing
