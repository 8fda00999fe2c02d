#include "console/log/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/platform/whole_file.h"
#include "support/temp_dir.h"

namespace deskmora {
namespace {

namespace fs = std::filesystem;

// 2026-12-21T08:30:00Z
constexpr double FIXED_TIME = 1797841800.0;

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.data_dir());
    logging::set_clock([] { return FIXED_TIME; });
  }
  void TearDown() override {
    logging::close_file();
    logging::set_clock({});
  }
  fs::path log_path() const { return dir_.data_dir() / logging::FILE_NAME; }
  fs::path older_path() const { return dir_.data_dir() / logging::OLDER_FILE_NAME; }
  std::string log_text() const { return read_whole_file(log_path()).value_or(""); }

  testing::TempDir dir_;
};

TEST_F(LogFileTest, AReportIsOneStampedLineInTheFileAndOnStandardError) {
  logging::open_file(dir_.data_dir());
  ::testing::internal::CaptureStderr();
  logging::report("saving failed:\nNo space left on device\r\n");
  const std::string shown = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(shown, "deskmora: saving failed: No space left on device  \n");
  EXPECT_EQ(log_text(), "2026-12-21T08:30:00Z saving failed: No space left on device  \n");
}

TEST_F(LogFileTest, ReportsAreAppendedToWhatAnEarlierRunWrote) {
  ::testing::internal::CaptureStderr();
  logging::open_file(dir_.data_dir());
  logging::report("first run");
  logging::close_file();
  logging::report("while closed: standard error only");
  logging::open_file(dir_.data_dir());
  logging::report("second run");
  ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(log_text(), "2026-12-21T08:30:00Z first run\n2026-12-21T08:30:00Z second run\n");
}

TEST_F(LogFileTest, TheTwoFilesNeverHoldMoreThanTwiceTheLimit) {
  constexpr std::uintmax_t LIMIT = 1000;
  logging::open_file(dir_.data_dir(), LIMIT);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 500; ++i) logging::report("report number " + std::to_string(i));
  ::testing::internal::GetCapturedStderr();

  EXPECT_LE(fs::file_size(log_path()), LIMIT);
  EXPECT_LE(fs::file_size(older_path()), LIMIT);
  // The newest report is in the current file, the one before the rotation
  // in the older one: nothing in between is lost.
  EXPECT_NE(log_text().find("report number 499\n"), std::string::npos);
  const std::string older = read_whole_file(older_path()).value_or("");
  const std::string first_current = log_text().substr(21, log_text().find('\n') - 21);
  const int first_number = std::stoi(first_current.substr(std::string("report number ").size()));
  EXPECT_NE(older.find("report number " + std::to_string(first_number - 1) + "\n"), std::string::npos);
}

TEST_F(LogFileTest, AHugeReportIsCutToValidUtf8) {
  logging::open_file(dir_.data_dir());
  std::string thai;
  while (thai.size() < 10000) thai += "ก";  // three bytes each
  ::testing::internal::CaptureStderr();
  logging::report(thai);
  ::testing::internal::GetCapturedStderr();

  const std::string line = log_text();
  ASSERT_LT(line.size(), 4200u);
  const std::string text = line.substr(21, line.size() - 22);
  EXPECT_EQ(text.size() % 3, 0u);
  EXPECT_EQ(text, thai.substr(0, text.size()));
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedLeavesStandardError) {
  // A directory in the file's place: the open fails.
  fs::create_directories(log_path());
  ::testing::internal::CaptureStderr();
  logging::open_file(dir_.data_dir());
  logging::report("still shown");
  const std::string shown = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(shown.find("cannot write"), std::string::npos);
  EXPECT_NE(shown.find("deskmora: still shown\n"), std::string::npos);
}

TEST_F(LogFileTest, ReportsFromManyThreadsStayWholeLines) {
  logging::open_file(dir_.data_dir());
  ::testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) logging::report("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  for (std::thread &thread : threads) thread.join();
  ::testing::internal::GetCapturedStderr();

  const std::string text = log_text();
  std::size_t lines = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(text.compare(start, 28, "2026-12-21T08:30:00Z thread "), 0) << text.substr(start, end - start);
    start = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 800u);
}

}  // namespace
}  // namespace deskmora
