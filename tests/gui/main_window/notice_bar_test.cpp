// The bar of what the teacher must know: records not being saved, a damaged
// file set aside. Shown while the condition lasts, closed by the teacher for
// past events.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/app/context/activity_log_write.h"
#include "support/console_fixture.h"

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
  tk({bar().widget().path() + ".row0.close", "invoke"});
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
  EXPECT_TRUE(write_activity_log(*context, "message", devices, "success").has_value());
  round_at(100.0);
  ::testing::internal::GetCapturedStderr();

  const std::vector<std::string> texts = bar().texts();
  ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
  EXPECT_NE(texts[0].find("บันทึกข้อมูลห้องเรียนไม่ได้ เพราะ"), std::string::npos);
  EXPECT_NE(texts[1].find("บันทึกประวัติการใช้งานไม่ได้ เพราะ"), std::string::npos);
  EXPECT_NE(texts[2].find("อ่านไฟล์ตั้งค่าไม่ได้"), std::string::npos);

  // The activity log's notice goes with its next line written.
  mend_the_store();
  EXPECT_FALSE(write_activity_log(*context, "message", devices, "success").has_value());
  round_at(104.0);
  ASSERT_EQ(bar().texts().size(), 1u) << ::testing::PrintToString(bar().texts());
  EXPECT_NE(bar().texts()[0].find("อ่านไฟล์ตั้งค่าไม่ได้"), std::string::npos);
}

}  // namespace
}  // namespace deskmora::testing
