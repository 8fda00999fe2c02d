// The bar of what the teacher must know: records not being saved, a damaged
// file set aside. Shown while the condition lasts, closed by the teacher for
// past events.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/app/context/activity_log_write.h"
#include "support/console_fixture.h"

using namespace std::chrono_literals;

namespace deskmora::testing {
namespace {

namespace fs = std::filesystem;

class NoticeBarTest : public ConsoleTest {
 protected:
  NoticeBar& bar() { return window->notice_bar(); }
  bool bar_mapped() { return tk({"winfo", "ismapped", bar().widget().path()}) == "1"; }
  bool shows(std::string_view text) {
    for (const std::string& shown : bar().texts()) {
      if (shown.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void round_at(double at, int device = 1) {
    now = at;
    events.push(DevicesEvent{{make_device(device, now)}});
    ASSERT_TRUE(drain_until([&] { return events.size() == 0; }));
  }
  // The data directory replaced by a file: every save fails until it is back.
  void break_the_store() {
    fs::remove_all(data.data_dir());
    std::ofstream(data.data_dir()) << "not a directory";
  }
  void mend_the_store() {
    fs::remove(data.data_dir());
    fs::create_directories(data.data_dir());
  }
};

TEST_F(NoticeBarTest, RecordsThatCannotBeSavedAreShownUntilASaveSucceeds) {
  open_window_with_key();
  EXPECT_FALSE(bar().shown());

  break_the_store();
  ::testing::internal::CaptureStderr();
  round_at(100.0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(bar().shown());
  EXPECT_TRUE(shows("บันทึกข้อมูลห้องเรียนไม่ได้ เพราะ")) << ::testing::PrintToString(bar().texts());
  ASSERT_TRUE(pump_until([&] { return bar_mapped(); }));

  mend_the_store();
  round_at(104.0);
  EXPECT_FALSE(bar().shown());
  EXPECT_TRUE(bar().texts().empty());
  ASSERT_TRUE(pump_until([&] { return !bar_mapped(); }));
}

TEST_F(NoticeBarTest, ADamagedClassroomFileSetAsideIsNamedUntilClosed) {
  fs::create_directories(data.data_dir());
  std::ofstream(data.data_dir() / "classroom.json") << "{ this is not json";
  open_window_with_key();

  round_at(100.0);
  ASSERT_TRUE(bar().shown());
  EXPECT_TRUE(shows("classroom.json เสียหาย")) << ::testing::PrintToString(bar().texts());
  const std::string copy_name = context->store.damaged_copy().value().filename().string();
  EXPECT_TRUE(shows(copy_name));
  EXPECT_TRUE(fs::exists(data.data_dir() / copy_name));

  // It stays through later rounds until the teacher closes it.
  round_at(104.0);
  ASSERT_TRUE(bar().shown());
  tk({bar().widget().path() + ".close", "invoke"});
  EXPECT_FALSE(bar().shown());
  round_at(108.0);
  EXPECT_FALSE(bar().shown()) << "told once";
}

TEST_F(NoticeBarTest, SeveralNoticesStandInAFixedOrder) {
  open_window_with_key();
  context->notices.raise(NoticeKind::config_file_set_aside, "อ่านไฟล์ตั้งค่าไม่ได้");
  break_the_store();
  ::testing::internal::CaptureStderr();
  const DeviceRecord devices[] = {make_device(1, 0.0)};
  EXPECT_TRUE(write_activity_log(*context, LogAction::message, devices, "success").has_value());
  round_at(100.0);
  ::testing::internal::GetCapturedStderr();

  const std::vector<std::string> texts = bar().texts();
  ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
  EXPECT_NE(texts[0].find("บันทึกข้อมูลห้องเรียนไม่ได้ เพราะ"), std::string::npos);
  EXPECT_NE(texts[1].find("บันทึกประวัติการใช้งานไม่ได้ เพราะ"), std::string::npos);
  EXPECT_NE(texts[2].find("อ่านไฟล์ตั้งค่าไม่ได้"), std::string::npos);

  // The activity log's notice goes with its next line written.
  mend_the_store();
  EXPECT_FALSE(write_activity_log(*context, LogAction::message, devices, "success").has_value());
  round_at(104.0);
  ASSERT_EQ(bar().texts().size(), 1u) << ::testing::PrintToString(bar().texts());
  EXPECT_NE(bar().texts()[0].find("อ่านไฟล์ตั้งค่าไม่ได้"), std::string::npos);
}

// What happens to the data folder once the window is open, and whether the
// bar shows one clock tick (a second) later: no discovery round, no save
// of the console's own comes meanwhile.
struct FolderCase {
  const char* name;
  bool broken;  // the folder stops taking files
  bool mended;  // and takes them again after the bar said so
  bool shown;
};

void PrintTo(const FolderCase& row, std::ostream* out) { *out << row.name; }

class NoticeTiming : public NoticeBarTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(NoticeTiming, TheBarFollowsTheDataFolderWithinASecond) {
  const FolderCase& row = GetParam();
  // The probe runs on a worker; its outcome is shown by the drain that takes
  // it, with the clock still where the tick left it.
  auto probed = [&] { return drain_until([&] { return !window->classroom().store_probe_pending(); }); };
  open_window_with_key();
  round_at(100.0);
  timers.advance(1000ms);
  ASSERT_TRUE(probed());
  ASSERT_FALSE(bar().shown());
  ::testing::internal::CaptureStderr();
  if (row.broken) {
    break_the_store();
    timers.advance(1000ms);
    ASSERT_TRUE(probed());
    ASSERT_TRUE(bar().shown()) << "within a second of the failure";
    EXPECT_TRUE(shows("บันทึกข้อมูลห้องเรียนไม่ได้ เพราะ")) << ::testing::PrintToString(bar().texts());
    // The reason in Thai words; the system's own text is for the log.
    EXPECT_FALSE(shows("filesystem error")) << ::testing::PrintToString(bar().texts());
    // The reason in the log, once however long it lasts.
    timers.advance(3000ms);
  }
  if (row.mended) {
    mend_the_store();
    timers.advance(1000ms);
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(bar().shown(), row.shown);
  if (row.broken) {
    const std::string reason = "checking the classroom folder failed: ";
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    EXPECT_EQ(log.find(reason), log.rfind(reason)) << log;
  }
  if (row.mended) {
    // What the failed time left unsaved is on disk again.
    EXPECT_TRUE(fs::exists(data.data_dir() / "classroom.json"));
  }
}

INSTANTIATE_TEST_SUITE_P(Folder, NoticeTiming,
                         ::testing::Values(FolderCase{"writable_throughout", false, false, false},
                                           FolderCase{"stops_taking_files", true, false, true},
                                           FolderCase{"takes_them_again", true, true, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(NoticeBarTest, ManyLongNoticesTakeOneLineWithTheirWholeTextsInTheTooltip) {
  open_window_with_key();
  tk({"wm", "geometry", ".", "1366x768"});
  const std::string long_reason(300, 'x');
  context->notices.raise(NoticeKind::config_file_set_aside, "อ่านไฟล์ตั้งค่าไม่ได้");
  window->refresh_notices();
  tk({"update"});
  const int one_height = std::stoi(bar().widget().winfo("height"));
  const int cards_at = std::stoi(tk({"winfo", "y", ".cards"}));
  EXPECT_EQ(bar().line(), "⚠  อ่านไฟล์ตั้งค่าไม่ได้");

  context->notices.raise(NoticeKind::layout_not_saved, "บันทึกแผนผังไม่สำเร็จ: " + long_reason);
  context->notices.raise(NoticeKind::activity_log_not_saved, "บันทึกประวัติการใช้งานไม่สำเร็จ: " + long_reason);
  window->refresh_notices();
  tk({"update"});
  EXPECT_EQ(std::stoi(bar().widget().winfo("height")), one_height);
  EXPECT_EQ(std::stoi(tk({"winfo", "y", ".cards"})), cards_at) << "the cards stay where they were";
  EXPECT_LE(std::stoi(bar().widget().winfo("width")), std::stoi(tk({"winfo", "width", "."})));
  // Cut at the bar's edge, the first notice first.
  const std::string line = bar().line();
  EXPECT_EQ(line.rfind("…"), line.size() - std::string("…").size()) << line;
  EXPECT_EQ(line.find("⚠  บันทึกประวัติการใช้งานไม่สำเร็จ"), 0u) << line;
  EXPECT_EQ(bar().tooltip().text(), "บันทึกประวัติการใช้งานไม่สำเร็จ: " + long_reason + "\nบันทึกแผนผังไม่สำเร็จ: " +
                                        long_reason + "\nอ่านไฟล์ตั้งค่าไม่ได้");
  // The one closable notice keeps its button on the same line.
  EXPECT_EQ(tk({"winfo", "ismapped", bar().widget().path() + ".close"}), "1");
}

}  // namespace
}  // namespace deskmora::testing
