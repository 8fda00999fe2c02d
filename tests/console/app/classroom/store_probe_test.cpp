// The data folder's probe: what it finds on a worker, and what the model
// makes of its outcome once back on the UI thread.
#include "console/app/classroom/store_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "console/app/classroom/classroom_model.h"
#include "support/classroom_fakes.h"
#include "support/temp_dir.h"

namespace deskmora::testing {
namespace {

namespace fs = std::filesystem;

TEST(StoreProbe, AFolderThatTakesAFileReportsNothingAndKeepsNoFile) {
  TempDir data;
  fs::create_directories(data.data_dir());
  const StoreProbeEvent outcome = probe_store(data.data_dir());
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(outcome.words, "");
  EXPECT_TRUE(fs::is_empty(data.data_dir()));
}

TEST(StoreProbe, AFolderThatIsAFileReportsTheCallAndThaiWords) {
  TempDir data;
  { std::ofstream(data.data_dir()) << "not a directory"; }
  const StoreProbeEvent outcome = probe_store(data.data_dir());
  EXPECT_NE(outcome.error.find("open"), std::string::npos) << outcome.error;
  EXPECT_NE(outcome.words, "");
  EXPECT_EQ(outcome.words.find("filesystem error"), std::string::npos) << outcome.words;
}

struct ProbeCase {
  const char* name;
  bool started;         // the pool took the probe
  bool write_meanwhile;  // a round wrote the records before the outcome came
  bool folder_fails;    // the probe's outcome
  bool failure_shown;   // store_failure() after the outcome
};

void PrintTo(const ProbeCase& row, std::ostream* out) { *out << row.name; }

const ProbeCase PROBE_CASES[] = {
    {"takes_files", true, false, false, false},
    {"fails", true, false, true, true},
    {"fails_but_a_write_succeeded_since", true, true, true, false},
    {"not_started", false, false, true, false},
};

class ProbeOutcomeTest : public ::testing::TestWithParam<ProbeCase> {
 protected:
  TempDir data;
  ClassroomStore store{data.data_dir()};
  double now = 1000.0;
  ClassroomModel model{store, [this] { return now; }};
};

TEST_P(ProbeOutcomeTest, TheUiThreadOnlyStartsTheProbeAndTakesItsNewestOutcome) {
  const ProbeCase& row = GetParam();
  int started = 0;
  const auto start = [&](const fs::path& directory) {
    EXPECT_EQ(directory, data.data_dir());
    ++started;
    return row.started;
  };
  model.check_store(start);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(model.store_probe_pending(), row.started);
  // A second tick while the folder is slow starts no second probe.
  model.check_store(start);
  EXPECT_EQ(started, row.started ? 1 : 2);
  if (row.write_meanwhile) model.apply_round({make_device(1, now)});
  ::testing::internal::CaptureStderr();
  if (row.started) {
    model.store_probed(row.folder_fails ? StoreProbeEvent{"open: Permission denied", "ไม่มีสิทธิ์"} : StoreProbeEvent{});
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(model.store_probe_pending());
  EXPECT_EQ(!model.store_failure().empty(), row.failure_shown);
  EXPECT_EQ(log.find("checking the classroom folder failed: open: Permission denied") != std::string::npos,
            row.failure_shown)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Rows, ProbeOutcomeTest, ::testing::ValuesIn(PROBE_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace deskmora::testing
