#include "console/app/main/runtime_hook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/config/scoped_environment.h"
#include "console/platform/executable_directory.h"

namespace deskmora {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

struct HookCase {
  const char* description;
  std::vector<const char*> present;  // relative paths made as directories
  std::optional<std::string> tcl_before;  // nullopt: not defined
  std::optional<std::string> tk_before;
  std::optional<std::string> tcl_after;  // relative to the base, or a literal when defined before
  std::optional<std::string> tk_after;
};

TEST(TkRuntimeHook, CandidatesAndDefinedVariables) {
  const HookCase cases[] = {
      {"nothing shipped", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"single-file layout", {"_tcl_data", "_tk_data"}, std::nullopt, std::nullopt, "_tcl_data", "_tk_data"},
      {"tcl folder layout", {"tcl/tcl8.6", "tcl/tk8.6"}, std::nullopt, std::nullopt, "tcl/tcl8.6", "tcl/tk8.6"},
      {"both layouts: the first wins", {"_tcl_data", "tcl/tcl8.6", "_tk_data", "tcl/tk8.6"}, std::nullopt,
       std::nullopt, "_tcl_data", "_tk_data"},
      {"mixed layouts", {"tcl/tcl8.6", "_tk_data"}, std::nullopt, std::nullopt, "tcl/tcl8.6", "_tk_data"},
      {"only Tcl", {"_tcl_data"}, std::nullopt, std::nullopt, "_tcl_data", std::nullopt},
      {"defined values are kept", {"_tcl_data", "_tk_data"}, "/opt/tcl", "/opt/tk", "/opt/tcl", "/opt/tk"},
      {"empty counts as defined", {"_tcl_data", "tcl/tk8.6"}, "", std::nullopt, "", "tcl/tk8.6"},
      {"defined but nothing shipped", {}, std::nullopt, "x", std::nullopt, "x"},
      {"only the old Tk name", {"tk8.6", "tcl8.6"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
#ifdef _WIN32
    // Windows has no empty variables: setting one to "" removes it.
    if ((c.tcl_before && c.tcl_before->empty()) || (c.tk_before && c.tk_before->empty())) continue;
#endif
    testing::TempDir base;
    testing::ScopedEnvironment scope;
    for (const char* p : c.present) fs::create_directories(base.path() / p);
    auto prepare = [&scope](const char* name, const std::optional<std::string>& before) {
      if (before) {
        scope.set(name, *before);
      } else {
        scope.unset(name);
      }
    };
    prepare("TCL_LIBRARY", c.tcl_before);
    prepare("TK_LIBRARY", c.tk_before);

    tk_runtime_hook(base.path());

    auto expected = [&](const std::optional<std::string>& before, const std::optional<std::string>& after) {
      if (!after || before) return after;
      return std::optional<std::string>((base.path() / fs::path(*after).make_preferred()).string());
    };
    EXPECT_EQ(env("TCL_LIBRARY"), expected(c.tcl_before, c.tcl_after));
    EXPECT_EQ(env("TK_LIBRARY"), expected(c.tk_before, c.tk_after));
  }
}

TEST(TkRuntimeHook, AnExistingFileIsACandidateToo) {
  testing::TempDir base;
  testing::ScopedEnvironment scope;
  scope.unset("TCL_LIBRARY");
  scope.unset("TK_LIBRARY");
  testing::write_bytes(base.path() / "_tcl_data", "");
  fs::create_directories(base.path() / "tcl" / "tcl8.6");
  tk_runtime_hook(base.path());
  EXPECT_EQ(env("TCL_LIBRARY"), (base.path() / "_tcl_data").string());
  EXPECT_EQ(env("TK_LIBRARY"), std::nullopt);
}

TEST(ExecutableDirectory, IsTheTestProgramsDirectoryWithLinksResolved) {
  const fs::path dir = executable_directory();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(dir.is_absolute());
  EXPECT_EQ(dir, fs::canonical(DESKMORA_BUILD_DIR));
}

#ifndef _WIN32
// (Windows programs are not started through symbolic links.)
TEST(ExecutableDirectory, ResolvesASymlinkedLaunch) {
  // Run this test program through a link in another directory; the child
  // prints the directory it finds.
  testing::TempDir links;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  fs::create_symlink(self, links.path() / "linked-test");
  const std::string command = (links.path() / "linked-test").string() +
                              " --gtest_filter=ExecutableDirectory.IsTheTestProgramsDirectoryWithLinksResolved"
                              " > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}
#endif

}  // namespace
}  // namespace deskmora
