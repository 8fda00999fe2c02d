// The real console binary as a child process of an end-to-end test: the
// fixture that skips where it cannot run and gives each test a working
// directory and a data directory of its own.
#pragma once

#include <gtest/gtest.h>

#include "console_child.h"

namespace e2e {

// A console process test: skipped outside the private network namespace
// or without a display; a working directory of its own, removed after.
class ConsoleProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!agent_sim::inside_private_namespace()) {
      GTEST_SKIP() << "needs the private network namespace of scripts/netns-run (DESKMORA_IN_NETNS=1)";
    }
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display: run under scripts/with-xvfb";
    std::string pattern = (std::filesystem::temp_directory_path() / "deskmora-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    work_ = pattern;
    static bool found = [] {
      Tcl_FindExecutable("/proc/self/exe");
      return true;
    }();
    (void)found;
    // The watcher's own interpreter reads the console over send.
    setenv("DESKMORA_TEST_ALLOW_SEND", "1", 1);
  }
  void TearDown() override {
    if (!work_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(work_, ignored);
    }
  }

  // A data directory whose config.json holds `hash` and discovers on
  // `discovery_port` (one of this test alone, so it can run beside the
  // other simulator tests); returns the directory for LOCALAPPDATA.
  std::string prepare_data(const std::string& hash, int discovery_port) {
    const std::string data_root = (work_ / "data").string();
    std::filesystem::create_directories(data_root);
    {
      Child writer({console_binary(), "--write-teacher-config", "--access-key-hash", hash}, data_root,
                   (work_ / "writer.err").string());
      EXPECT_EQ(writer.wait_exit(10s), 0) << read_file(work_ / "writer.err");
    }
    const std::filesystem::path config = std::filesystem::path(data_root) / "QuorvaneDeskmora" / "config.json";
    std::string text = read_file(config);
    const std::string default_port = "\"discovery_port\": 47831";
    EXPECT_NE(text.find(default_port), std::string::npos) << text;
    if (text.find(default_port) != std::string::npos) {
      text.replace(text.find(default_port), default_port.size(),
                   "\"discovery_port\": " + std::to_string(discovery_port));
    }
    std::ofstream(config, std::ios::binary | std::ios::trunc) << text;
    return data_root;
  }

  std::filesystem::path work_;
};

}  // namespace e2e
