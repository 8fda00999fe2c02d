// Private data directories for tests that write the console's files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/windows_shim.h"

namespace deskmora::testing {

// A fresh temporary directory, removed with everything in it at the end;
// data_dir() is where a console's files go inside it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "deskmora-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_dir() const { return root_ / "QuorvaneDeskmora"; }

 private:
  std::filesystem::path root_;
};

// For the program's own entry point, which finds its data directory from the
// environment: LOCALAPPDATA pointed at a TempDir and PROGRAMDATA unset.
class TempDataDir : public TempDir {
 public:
  TempDataDir() {
    setenv("LOCALAPPDATA", root().string().c_str(), 1);
    unsetenv("PROGRAMDATA");
  }
};

}  // namespace deskmora::testing
