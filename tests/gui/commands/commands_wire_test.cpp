// Classroom commands on the wire: the real window and agent client against
// simulated agents, checked by what each agent's request log received.
#include <set>
#include <string>
#include <vector>

#include "lan_protocol/json_reader.h"
#include "support/console_fixture.h"
#include "support/dialog_driver.h"
#include "support/test_ports.h"
#include "tools/agent_sim/launcher/sim_process.h"

namespace deskmora::testing {
namespace {

constexpr int CONTROL_PORT = test_port(982);
constexpr int COUNT = 3;

class CommandsWireTest : public ConsoleTest {
 protected:
  void SetUp() override {
    if (!agent_sim::inside_private_namespace()) {
      GTEST_SKIP() << "needs the private network namespace of scripts/netns-run (DESKMORA_IN_NETNS=1)";
    }
    sim = std::make_unique<agent_sim::SimProcess>(std::vector<std::string>{
        "--key-hash", TEST_KEY_HASH, "--count", std::to_string(COUNT), "--base-address", "127.0.50.1",
        "--discovery-port", "0", "--control-port", std::to_string(CONTROL_PORT)});
    TeacherConfig config = keyed_config();
    config.discovery_port = sim->discovery_port();
    store_config(config);
    open_window();
    // One real discovery round brings the room.
    window->refresh_discovery();
    ASSERT_TRUE(drain_until([&] { return card_count() == COUNT; }));
    // The real discovery stamped every answer on the console's one clock,
    // which here reads `now` whatever the machine's monotonic clock does.
    for (const auto& [key, entry] : window->classroom().devices()) ASSERT_EQ(entry.record.last_seen, now) << key;
  }
  void TearDown() override {
    ConsoleTest::TearDown();
    sim.reset();
  }
  ClassroomNetwork& context_network() override { return lan; }

  // Runs one command through the window's buttons and dialogs.
  void run(const std::string& button, std::vector<DialogStep> steps) {
    DialogDriver driver(*interp, std::move(steps));
    tk({button, "invoke"});
    ASSERT_TRUE(drain_until([&] {
      return driver.done() && events.size() == 0 && window->commands().batches().batches_under_way() == 0;
    }, 10s));
    EXPECT_EQ(driver.unexpected(), 0);
  }

  // The bodies of the POST /api/command requests the agents received, by agent.
  std::map<std::string, std::vector<std::string>> command_bodies() const {
    std::map<std::string, std::vector<std::string>> bodies;
    for (const lan_protocol::Object& line : sim->log_entries()) {
      const lan_protocol::Value* target = line.find("target");
      if (target == nullptr || !target->is_string() || target->as_string() != "/api/command") continue;
      EXPECT_TRUE(line.find("verified")->as_boolean()) << "every request signed with the classroom key";
      bodies[line.find("agent")->as_string()].push_back(line.find("body")->as_string());
    }
    return bodies;
  }

  LanNetwork lan;
  std::unique_ptr<agent_sim::SimProcess> sim;
};

const std::set<std::string> kAgents = {"127.0.50.1", "127.0.50.2", "127.0.50.3"};

std::set<std::string> agents_of(const std::map<std::string, std::vector<std::string>>& bodies) {
  std::set<std::string> agents;
  for (const auto& [agent, list] : bodies) agents.insert(agent);
  return agents;
}

// One classroom for every command (its ports are this test's own, so the
// other simulator tests may run beside it): each agent's requests in the
// order the teacher sent them.
TEST_F(CommandsWireTest, EveryCommandReachesEachAgentWithItsBody) {
  const std::string text(1500, 'm');
  run(".actions.message", {answer("   " + text + "\t"), dismiss()});
  run(".actions.lock", {answer(""), yes(), dismiss()});
  run(".actions.unlock", {dismiss()});
  run(".actions.restart", {yes(), dismiss()});
  // One computer from its card.
  DialogDriver single(*interp, {yes(), dismiss()});
  tk({card_of(table_keys()[0])->parts().buttons[2].path(), "invoke"});
  ASSERT_TRUE(drain_until([&] { return single.done() && events.size() == 0; }, 10s));

  const auto bodies = command_bodies();
  EXPECT_EQ(agents_of(bodies), kAgents);
  for (const auto& [agent, list] : bodies) {
    std::vector<std::string> expected{
        // The first 1000 characters after trimming.
        "{\"command\":\"message\",\"message\":\"" + std::string(1000, 'm') + "\"}",
        // An empty answer locks with the default text, for 300 s.
        "{\"command\":\"lock\",\"message\":\"ครูล็อกหน้าจอชั่วคราว\",\"duration_seconds\":300}",
        "{\"command\":\"unlock\"}", "{\"command\":\"restart\"}"};
    if (agent == table_keys()[0].text().substr(0, table_keys()[0].text().find(':'))) expected.push_back("{\"command\":\"shutdown\"}");
    EXPECT_EQ(list, expected) << agent;
  }
}

}  // namespace
}  // namespace deskmora::testing
