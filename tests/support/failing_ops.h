// File operations that fail on demand, for the tests of everything that
// saves through FileOps: a full disk at the chosen step of a save.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string_view>
#include <system_error>
#include <utility>

#include "console/platform/atomic_file.h"

namespace deskmora::testing {

// Where a FailingOps makes the save fail.
enum class FaultAt { none, open, write_after_bytes, sync, close, rename };

inline const char* name_of(FaultAt fault) {
  switch (fault) {
    case FaultAt::none: return "none";
    case FaultAt::open: return "open";
    case FaultAt::write_after_bytes: return "write_after_bytes";
    case FaultAt::sync: return "sync";
    case FaultAt::close: return "close";
    case FaultAt::rename: return "rename";
  }
  return "unknown";
}
inline void PrintTo(FaultAt fault, std::ostream* out) { *out << name_of(fault); }

// The platform's operations, except that the chosen step fails with ENOSPC
// (writes fail once `byte_budget` bytes are written), so a half-written
// temporary file really exists on the disk.
class FailingOps : public FileOps {
 public:
  FaultAt fault = FaultAt::none;
  std::size_t byte_budget = 0;

  std::unique_ptr<FileSink> open(const std::filesystem::path& path, OpenMode mode) override {
    if (fault == FaultAt::open) fail("open", path);
    return std::make_unique<Sink>(FileOps::open(path, mode), *this, path);
  }
  void rename_over(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (fault == FaultAt::rename) fail("rename", from);
    FileOps::rename_over(from, to);
  }

 private:
  [[noreturn]] static void fail(const char* call, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(call, path, std::make_error_code(std::errc::no_space_on_device));
  }

  class Sink : public FileSink {
   public:
    Sink(std::unique_ptr<FileSink> real, FailingOps& ops, std::filesystem::path path)
        : real_(std::move(real)), ops_(ops), path_(std::move(path)) {}
    void write(std::string_view bytes) override {
      if (ops_.fault == FaultAt::write_after_bytes) {
        const std::size_t room = ops_.byte_budget > written_ ? ops_.byte_budget - written_ : 0;
        if (bytes.size() > room) {
          real_->write(bytes.substr(0, room));
          written_ += room;
          fail("write", path_);
        }
      }
      real_->write(bytes);
      written_ += bytes.size();
    }
    void sync() override {
      if (ops_.fault == FaultAt::sync) fail("fsync", path_);
      real_->sync();
    }
    void close() override {
      if (ops_.fault == FaultAt::close) fail("close", path_);
      real_->close();
    }

   private:
    std::unique_ptr<FileSink> real_;
    FailingOps& ops_;
    std::filesystem::path path_;
    std::size_t written_ = 0;
  };
};

}  // namespace deskmora::testing
