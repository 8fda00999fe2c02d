// discover_devices against a simulated classroom: every agent found once, in
// order, with the values it announced; hostile datagrams never become
// records; agents that go away are missed and found again when they return.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "console/network/agent_client.h"
#include "console/network/discovery.h"
#include "console/network/network_error.h"
#include "lan_protocol/crypto.h"
#include "lan_protocol/payload.h"
#include "sim_fixture.h"
#include "support/test_ports.h"

namespace {

using agent_sim::SimProcess;
using deskmora::DeviceRecord;
using deskmora::testing::test_port;
using sim_test::integer;
using sim_test::text;

struct RoundCase {
  const char* name;
  int count;
  bool hostile;
  const char* broadcast;  // nullptr: the default, only inside a private namespace
  const char* base_address;
  int control_port;  // discovery takes a free port of the simulator's choice
};

void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }

class DiscoveryRound : public testing::TestWithParam<RoundCase> {};

void expect_matches(const DeviceRecord& record, const lan_protocol::Object& d, int control_port) {
  EXPECT_EQ(record.address, text(d, "address"));
  EXPECT_EQ(record.port, control_port);
  EXPECT_EQ(record.computer_name, text(d, "computer_name"));
  EXPECT_EQ(record.school_name, text(d, "school_name"));
  EXPECT_EQ(record.room_name, text(d, "room_name"));
  EXPECT_EQ(record.student_name, text(d, "student_name"));
  EXPECT_EQ(record.logged_in, d.find("logged_in")->as_boolean());
  EXPECT_EQ(record.device_id, text(d, "device_id"));
  EXPECT_EQ(record.monitor_count, integer(d, "monitor_count"));
  // A version number as an agent reports it, so cards read "Agent v3.3.3".
  EXPECT_EQ(record.app_version, text(d, "app_version"));
  EXPECT_EQ(record.app_version, lan_protocol::kVersion);
  EXPECT_TRUE(record.supports("remote_assistance"));
  EXPECT_FALSE(record.remote_control_active);
}

TEST_P(DiscoveryRound, FindsEveryAgentOnceInOrder) {
  const RoundCase& c = GetParam();
  if (c.broadcast == nullptr && !sim_test::inside_private_namespace()) {
    GTEST_SKIP() << "the default broadcast (255.255.255.255) is only sent inside the private network namespace "
                    "that scripts/test makes (DESKMORA_IN_NETNS=1, loopback only)";
  }
  auto args = sim_test::sim_args(c.count, c.base_address, 0, c.control_port);
  if (c.hostile) args.emplace_back("--hostile");
  SimProcess sim(args);
  auto agents = sim_test::agent_descriptions(sim);
  ASSERT_EQ(agents.size(), static_cast<std::size_t>(c.count));

  std::vector<DeviceRecord> records =
      c.broadcast == nullptr ? deskmora::discover_devices(sim_test::key_hash(), sim.discovery_port())
                             : deskmora::discover_devices(sim_test::key_hash(), sim.discovery_port(),
                                                          deskmora::DEFAULT_DISCOVERY_TIMEOUT, c.broadcast);

  ASSERT_EQ(records.size(), agents.size());
  // The agents answer in their order, so the first answers keep that order.
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(text(agents[i], "address"));
    expect_matches(records[i], agents[i], c.control_port);
  }
  // The simulator saw exactly one request, and it verified.
  int requests = 0;
  for (const auto& e : sim.log_entries()) {
    if (text(e, "kind") != "discover") continue;
    ++requests;
    EXPECT_TRUE(e.find("verified")->as_boolean());
    EXPECT_EQ(integer(e, "replies"), c.count);
  }
  EXPECT_EQ(requests, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, DiscoveryRound,
    testing::Values(RoundCase{"Classroom24Loopback", 24, false, "127.255.255.255", "127.0.21.1", test_port(902)},
                    RoundCase{"Classroom24DefaultBroadcast", 24, false, nullptr, "127.0.22.1", test_port(904)},
                    // Correctness only: a burst of 250 replies, none may be lost.
                    RoundCase{"Classroom250Loopback", 250, false, "127.255.255.255", "127.0.23.1", test_port(906)},
                    // Each agent wraps its good reply in ten bad datagrams.
                    RoundCase{"Hostile21Loopback", 21, true, "127.255.255.255", "127.0.24.1", test_port(908)}),
    [](const testing::TestParamInfo<RoundCase>& p) { return std::string(p.param.name); });

TEST(DiscoverySimulator, RequestUnderAnotherKeyIsNotAnswered) {
  SimProcess sim(sim_test::sim_args(4, "127.0.25.1", 0, test_port(910)));
  std::string other = lan_protocol::hex_lower(lan_protocol::sha256("not the classroom key"));
  EXPECT_TRUE(deskmora::discover_devices(other, sim.discovery_port(), 0.5, "127.255.255.255").empty());
  bool logged = false;
  for (const auto& e : sim.log_entries()) {
    if (text(e, "kind") == "discover") {
      logged = true;
      EXPECT_FALSE(e.find("verified")->as_boolean());
      EXPECT_EQ(integer(e, "replies"), 0);
    }
  }
  EXPECT_TRUE(logged);
}

std::vector<std::string> addresses(const std::vector<DeviceRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.address);
  return out;
}

TEST(DiscoverySimulator, AgentsTakenAwayAreMissedUntilTheyComeBack) {
  SimProcess sim(sim_test::sim_args(6, "127.0.26.1", 0, test_port(912)));
  auto round = [port = sim.discovery_port()] {
    return addresses(deskmora::discover_devices(sim_test::key_hash(), port, 0.5, "127.255.255.255"));
  };
  ASSERT_EQ(round().size(), 6u);
  ASSERT_TRUE(sim.control("away 2-3"));
  EXPECT_EQ(round(), (std::vector<std::string>{"127.0.26.1", "127.0.26.4", "127.0.26.5", "127.0.26.6"}));
  ASSERT_TRUE(sim.control("back all"));
  EXPECT_EQ(round().size(), 6u);
  EXPECT_FALSE(sim.control("away 99"));
}

TEST(DiscoverySimulator, RestartTakesTheAgentAwayForAWhile) {
  auto args = sim_test::sim_args(3, "127.0.27.1", 0, test_port(914));
  args.insert(args.end(), {"--power-delay", "0.3", "--restart-seconds", "1.5"});
  SimProcess sim(args);
  auto agents = sim_test::agent_descriptions(sim);
  auto reply = deskmora::send_command(sim_test::record_for(agents[1]), sim_test::key_hash(),
                                      lan_protocol::PowerCommand::restart);
  EXPECT_TRUE(reply.find("ok")->as_boolean());
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  auto round = [port = sim.discovery_port()] {
    return addresses(deskmora::discover_devices(sim_test::key_hash(), port, 0.5, "127.255.255.255"));
  };
  EXPECT_EQ(round(), (std::vector<std::string>{"127.0.27.1", "127.0.27.3"}));
  // While away it refuses connections too.
  EXPECT_THROW(deskmora::fetch_status(sim_test::record_for(agents[1]), sim_test::key_hash(), 1.0),
               deskmora::TeacherNetworkError);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(round().size(), 3u);
  EXPECT_TRUE(deskmora::fetch_status(sim_test::record_for(agents[1]), sim_test::key_hash()).find("ok")->as_boolean());
}

}  // namespace
