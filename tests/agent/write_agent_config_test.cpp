// deskmora-agent --write-agent-config as an installer runs it: the exit
// status of each outcome, a file only its owner can read, and a rewrite that
// keeps the computer's device id.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "agent/agent_config.h"
#include "support/temp_dir.h"

namespace agent {
namespace {

const std::string HASH = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";

int run_agent(const std::string& arguments) {
  const std::string command = std::string(DESKMORA_BUILD_DIR) + "/deskmora-agent " + arguments +
                              " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct WriteCase {
  const char* description;
  std::string arguments;  // after --write-agent-config --config FILE
  int status;
  bool written;
};

class WriteAgentConfig : public ::testing::TestWithParam<WriteCase> {
 protected:
  deskmora::testing::TempDir dir_;
  std::string path_ = (dir_.root() / "etc" / "config.json").string();
};

TEST_P(WriteAgentConfig, ExitsWithTheInstallersStatus) {
  const WriteCase& c = GetParam();
  EXPECT_EQ(run_agent("--write-agent-config --config " + path_ + " " + c.arguments), c.status);
  EXPECT_EQ(std::filesystem::exists(path_), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, WriteAgentConfig,
    ::testing::Values(WriteCase{"Written", "--access-key-hash " + HASH + " --school S --room R", 0, true},
                      WriteCase{"ShortHash", "--access-key-hash abc", 2, false},
                      WriteCase{"NotHex", "--access-key-hash " + std::string(64, 'g'), 2, false},
                      WriteCase{"NoHash", "--school S", 2, false},
                      WriteCase{"BadPort", "--access-key-hash " + HASH + " --control-port 70000", 2, false},
                      WriteCase{"UnknownOption", "--access-key-hash " + HASH + " --colour blue", 2, false},
                      WriteCase{"AndTheSessionHelper", "--access-key-hash " + HASH + " --session-helper", 2, false}),
    [](const auto& row_info) { return std::string(row_info.param.description); });

TEST(WriteAgentConfigFile, OnlyItsOwnerCanReadItAndARewriteKeepsTheDeviceId) {
  deskmora::testing::TempDir dir;
  const std::string path = (dir.root() / "config.json").string();
  ASSERT_EQ(run_agent("--write-agent-config --config " + path + " --access-key-hash " + HASH +
                      " --school 'โรงเรียน ก' --room 'ห้อง 2' --computer-name LAB-07 --control-port 48000"),
            0);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string error;
  std::optional<AgentConfig> first = load_agent_config(path, error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->access_key_hash, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  EXPECT_EQ(first->school_name, "โรงเรียน ก");
  EXPECT_EQ(first->room_name, "ห้อง 2");
  EXPECT_EQ(first->computer_name, "LAB-07");
  EXPECT_EQ(first->control_port, 48000);
  EXPECT_FALSE(first->device_id.empty());
  ASSERT_EQ(run_agent("--write-agent-config --config " + path + " --access-key-hash " + std::string(64, 'f')), 0);
  std::optional<AgentConfig> second = load_agent_config(path, error);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->device_id, first->device_id);
  EXPECT_EQ(second->room_name, "ห้อง 2");
  EXPECT_EQ(second->access_key_hash, std::string(64, 'f'));
}

TEST(WriteAgentConfigFile, AFolderThatCannotBeWrittenEndsWithStatusOne) {
  EXPECT_EQ(run_agent("--write-agent-config --config /proc/deskmora/config.json --access-key-hash " + HASH), 1);
}

}  // namespace
}  // namespace agent
