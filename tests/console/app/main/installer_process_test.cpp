// Installer mode through the real `deskmora` program, with a temporary
// per-user data directory and no per-machine one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/config/scoped_environment.h"
#include "console/config/teacher_config.h"

extern char** environ;

namespace deskmora {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

const std::string LOWER = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string UPPER = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
const std::string OTHER = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

struct Outcome {
  int status = -1;  // exit status, or -1 when killed / not run
  std::string error_text;
  std::string output_text;
};

// Runs build/deskmora with `args`, DISPLAY removed, LOCALAPPDATA set and
// PROGRAMDATA only when given; kills it after 30 s so a fault can't hang the test.
Outcome run_deskmora(const std::vector<std::string>& args, const fs::path& local_app_data, const fs::path& scratch,
                     const std::string& program_data = "") {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.starts_with("PROGRAMDATA=") || entry.starts_with("LOCALAPPDATA=") || entry.starts_with("DISPLAY=")) {
      continue;
    }
    env_strings.push_back(entry);
  }
  env_strings.push_back("LOCALAPPDATA=" + local_app_data.string());
  if (!program_data.empty()) env_strings.push_back("PROGRAMDATA=" + program_data);
  const std::string program = std::string(DESKMORA_BUILD_DIR) + "/deskmora";
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const fs::path stderr_file = scratch / "stderr.txt";
  const fs::path stdout_file = scratch / "stdout.txt";
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::dup2(fd, 2);
    fd = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::dup2(fd, 1);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  Outcome outcome;
  if (pid < 0) return outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int wait_status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &wait_status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      ADD_FAILURE() << "deskmora did not end within 30 s";
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
  outcome.error_text = read_bytes(stderr_file);
  outcome.output_text = read_bytes(stdout_file);
  return outcome;
}

class InstallerMode : public ::testing::Test {
 protected:
  fs::path local() const { return temp_.path() / "local"; }
  fs::path file() const { return local() / APP_DIR_NAME / CONFIG_FILE_NAME; }
  Outcome run(const std::vector<std::string>& args) { return run_deskmora(args, local(), temp_.path()); }
  void write_config(const std::string& bytes) {
    fs::create_directories(file().parent_path());
    write_bytes(file(), bytes);
  }
  std::string expected_text(const std::string& hash, int port = 47831, double refresh = 2.0, int cards = 5) {
    return config_file_text(TeacherConfig{hash, port, refresh, cards});
  }

  testing::TempDir temp_;
};

TEST_F(InstallerMode, ValidHashIsStoredLowerCasedInAFreshFile) {
  struct Case {
    const char* description;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"upper case with spaces", {"--write-teacher-config", "--access-key-hash", "  " + UPPER + " \t"}},
      {"joined by equals", {"--write-teacher-config", "--access-key-hash=" + UPPER}},
      {"prefixes", {"--write", "--access", UPPER}},
      {"prefix joined by equals", {"--access=" + UPPER, "--write"}},
      {"among other arguments", {"-v", "--access-key-hash", "nothing", "stray", "--write", "--access-key-hash",
                                 LOWER}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    fs::remove_all(local());
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 0) << outcome.error_text;
    EXPECT_EQ(read_bytes(file()), expected_text(LOWER));
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST_F(InstallerMode, OtherSettingsAreKeptAndTheHashReplaced) {
  write_config(R"({"access_key_hash": ")" + OTHER + R"(", "discovery_port": 50123, "refresh_seconds": 3.5,)"
               R"( "cards_per_row": 7, "extra": true})");
  const Outcome outcome = run({"--write-teacher-config", "--access-key-hash", UPPER});
  EXPECT_EQ(outcome.status, 0) << outcome.error_text;
  EXPECT_EQ(read_bytes(file()), expected_text(LOWER, 50123, 3.5, 7));
}

TEST_F(InstallerMode, WritablePerMachineDirectoryIsPreferred) {
  const fs::path machine = temp_.path() / "programdata";
  const Outcome outcome =
      run_deskmora({"--write-teacher-config", "--access-key-hash", LOWER}, local(), temp_.path(), machine.string());
  EXPECT_EQ(outcome.status, 0) << outcome.error_text;
  EXPECT_EQ(read_bytes(machine / APP_DIR_NAME / CONFIG_FILE_NAME), expected_text(LOWER));
  EXPECT_FALSE(fs::exists(machine / APP_DIR_NAME / ".write-test"));
  EXPECT_FALSE(fs::exists(local()));
}

TEST_F(InstallerMode, DamagedFileIsReplacedByACleanOne) {
  write_config("{\"discovery_port\": 50123,");
  const Outcome outcome = run({"--write-teacher-config", "--access-key-hash", LOWER});
  EXPECT_EQ(outcome.status, 0) << outcome.error_text;
  EXPECT_EQ(read_bytes(file()), expected_text(LOWER));
}

TEST_F(InstallerMode, MalformedHashOrUsageErrorGivesTwoAndTouchesNothing) {
  struct Case {
    const char* description;
    std::vector<std::string> args;
    const char* stderr_names;  // an option the message must name, if any
  };
  std::string with_g = LOWER;
  with_g[10] = 'g';
  const Case cases[] = {
      {"63 digits", {"--write-teacher-config", "--access-key-hash", LOWER.substr(1)}, nullptr},
      {"65 digits", {"--write-teacher-config", "--access-key-hash", LOWER + "0"}, nullptr},
      {"a g among them", {"--write-teacher-config", "--access-key-hash", with_g}, nullptr},
      {"no hash at all", {"--write-teacher-config"}, nullptr},
      {"empty joined hash", {"--write-teacher-config", "--access-key-hash="}, nullptr},
      {"inner space", {"--write-teacher-config", "--access-key-hash", LOWER.substr(0, 32) + " " + LOWER.substr(32)},
       nullptr},
      {"full-width digits", {"--write", "--access-key-hash", "０" + LOWER.substr(1)}, nullptr},
      {"hash lacks its value", {"--write-teacher-config", "--access-key-hash"}, "--access-key-hash"},
      {"hash followed by an option", {"--access-key-hash", "--write-teacher-config", LOWER}, "--access-key-hash"},
      {"switch with a value", {"--write-teacher-config=" + LOWER, "--access-key-hash", LOWER},
       "--write-teacher-config"},
      {"switch prefix with a value", {"--write=1", "--access-key-hash", LOWER}, "--write-teacher-config"},
  };
  const std::string before = R"({"access_key_hash": "keep", "discovery_port": 50123})" "\n  ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    write_config(before);
    fs::permissions(file(), fs::perms(0644));
    const auto stamp = fs::last_write_time(file());
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 2) << outcome.error_text;
    EXPECT_EQ(read_bytes(file()), before);
    EXPECT_EQ(fs::last_write_time(file()), stamp);
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms(0644)) << "not even opened for writing";
    EXPECT_FALSE(outcome.error_text.empty());
    if (c.stderr_names != nullptr) {
      EXPECT_NE(outcome.error_text.find(c.stderr_names), std::string::npos) << outcome.error_text;
      EXPECT_EQ(outcome.error_text.find('\n'), outcome.error_text.size() - 1) << "one line";
    }
  }
}

TEST_F(InstallerMode, MalformedHashCreatesNoDirectory) {
  const Outcome outcome = run({"--write-teacher-config", "--access-key-hash", "abc"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_FALSE(fs::exists(local()));
}

TEST_F(InstallerMode, WriteFailureGivesAnotherStatusWithTheSystemError) {
  struct Case {
    const char* description;
    void (*prepare)(const fs::path& local, const fs::path& file);
    const char* system_error;
  };
  // Both faults hold for root too, who ignores permission bits.
  const Case cases[] = {
      {"data directory's parent is a file", [](const fs::path& l, const fs::path&) { write_bytes(l, "x"); },
       "Not a directory"},
      // (A directory at config.json itself is moved aside and written over.)
      {"the file written first is in the way",
       [](const fs::path&, const fs::path& f) { fs::create_directories(f.parent_path() / "config.tmp" / "in the way"); },
       "File exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    fs::remove_all(local());
    c.prepare(local(), file());
    const Outcome outcome = run({"--write-teacher-config", "--access-key-hash", LOWER});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.status, 2);
    EXPECT_NE(outcome.status, -1);
    EXPECT_NE(outcome.error_text.find(c.system_error), std::string::npos) << outcome.error_text;
  }
}

TEST_F(InstallerMode, HelpPrintsTheUsageAndEndsWithoutAWindowOrAWrite) {
  struct Case {
    const char* description;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"--help", {"--help"}},
      {"-h", {"-h"}},
      {"a prefix", {"--he"}},
      {"before the installer switch", {"--help", "--write-teacher-config", "--access-key-hash", LOWER}},
      {"after the installer switch", {"--write-teacher-config", "--access-key-hash", LOWER, "-h"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    fs::remove_all(local());
    // No display either: a window it tried to open would end it with a failure.
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 0) << outcome.error_text;
    EXPECT_EQ(outcome.error_text, "");
    EXPECT_TRUE(outcome.output_text.starts_with("usage: deskmora [--write-teacher-config --access-key-hash HASH]\n"))
        << outcome.output_text;
    EXPECT_NE(outcome.output_text.find("--help"), std::string::npos) << outcome.output_text;
    EXPECT_FALSE(fs::exists(local()));
  }
}

TEST_F(InstallerMode, WithoutTheSwitchTheWindowModeRunsAndNoHashIsStored) {
  // Window mode without a display: the program must end by itself with a
  // failure status and a message, and must not have stored the hash.
  const Outcome outcome = run({"--access-key-hash", LOWER, "--", "--write-teacher-config"});
  EXPECT_NE(outcome.status, 0);
  EXPECT_NE(outcome.status, -1);
  EXPECT_FALSE(outcome.error_text.empty());
  EXPECT_EQ(read_bytes(file()).find(LOWER), std::string::npos);
}

}  // namespace
}  // namespace deskmora
