// The platform's file operations without the flushes to the disk, for the
// benchmarks and fuzzers that write the console's files again and again:
// what the written bytes cost, not the disk.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "console/platform/atomic_file.h"

namespace deskmora::testing {

class NoFlushOps : public FileOps {
 public:
  std::unique_ptr<FileSink> open(const std::filesystem::path& path, OpenMode mode) override {
    struct Sink : FileSink {
      explicit Sink(std::unique_ptr<FileSink> sink) : real(std::move(sink)) {}
      void write(std::string_view bytes) override { real->write(bytes); }
      void sync() override {}
      void close() override { real->close(); }
      std::unique_ptr<FileSink> real;
    };
    return std::make_unique<Sink>(FileOps::open(path, mode));
  }
  void sync_directory(const std::filesystem::path&) override {}
};

}  // namespace deskmora::testing
