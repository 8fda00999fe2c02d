// The teacher's Thai words for network and file failures, and what of the
// system's text is left as it stands.
#include "console/app/classroom/failure_words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "console/app/classroom/console_notices.h"

namespace deskmora {
namespace {

TEST(NetworkReasonWords, TheCommonFailuresInThai) {
  const std::pair<const char*, const char*> cases[] = {
      {"timed out", "เครื่องไม่ตอบกลับภายในเวลาที่กำหนด"},
      {"Connection timed out", "เครื่องไม่ตอบกลับภายในเวลาที่กำหนด"},
      {"Connection refused", "เครื่องปฏิเสธการเชื่อมต่อ (โปรแกรมฝั่งนักเรียนอาจไม่ได้เปิดอยู่)"},
      {"No connection could be made because the target machine actively refused it",
       "เครื่องปฏิเสธการเชื่อมต่อ (โปรแกรมฝั่งนักเรียนอาจไม่ได้เปิดอยู่)"},
      {"Remote end closed connection without response", "เครื่องปิดการเชื่อมต่อโดยไม่ตอบกลับ"},
      {"Connection closed before the reply was complete", "การเชื่อมต่อถูกตัดก่อนได้รับคำตอบครบ"},
      {"No route to host", "ติดต่อเครื่องไม่ได้ (เครื่องอาจปิดอยู่หรือไม่ได้ต่อเครือข่าย)"},
      {"Network is unreachable", "เข้าถึงเครือข่ายไม่ได้ (ตรวจสอบสาย LAN หรือ Wi-Fi ของเครื่องครู)"},
      {"Connection reset by peer", "เครื่องตัดการเชื่อมต่อกลางคัน"},
      {"Invalid HTTP response", "เครื่องตอบกลับในรูปแบบที่อ่านไม่ได้"},
      {"cancelled", "ยกเลิกแล้วเพราะกำลังปิดโปรแกรม"},
      {"HTTP Error 503: Service Unavailable", "เครื่องนักเรียนยังไม่พร้อม ลองใหม่อีกครั้ง (HTTP 503)"},
      {"HTTP Error 401: Unauthorized", "รหัสของครูไม่ตรงกับเครื่องนักเรียน (ตรวจสอบรหัสที่ตั้งค่าไว้) (HTTP 401)"},
      {"HTTP Error 418: I'm a teapot", "เครื่องตอบกลับด้วยข้อผิดพลาด (HTTP 418: I'm a teapot)"},
      // Unknown texts, other letter cases and partial matches stay as they are.
      {"Timed Out", "Timed Out"},
      {"timed out ", "timed out "},
      {"Protocol error", "Protocol error"},
      {"", ""},
  };
  for (const auto& [system, words] : cases) EXPECT_EQ(network_reason_words(system), words) << system;
}

TEST(TeacherText, OnlyTheReasonAfterTheLastFailureMarkChanges) {
  const std::pair<const char*, const char*> cases[] = {
      {"เชื่อมต่อ LAB-PC01 ไม่สำเร็จ: timed out", "เชื่อมต่อ LAB-PC01 ไม่สำเร็จ: เครื่องไม่ตอบกลับภายในเวลาที่กำหนด"},
      {"รับภาพจาก LAB-PC01 ไม่สำเร็จ: Connection refused",
       "รับภาพจาก LAB-PC01 ไม่สำเร็จ: เครื่องปฏิเสธการเชื่อมต่อ (โปรแกรมฝั่งนักเรียนอาจไม่ได้เปิดอยู่)"},
      {"ค้นหาเครื่องในวง LAN ไม่สำเร็จ: Network is unreachable",
       "ค้นหาเครื่องในวง LAN ไม่สำเร็จ: เข้าถึงเครือข่ายไม่ได้ (ตรวจสอบสาย LAN หรือ Wi-Fi ของเครื่องครู)"},
      // A computer named like a failure keeps its name.
      {"เชื่อมต่อ ไม่สำเร็จ: timed out ไม่สำเร็จ: cancelled",
       "เชื่อมต่อ ไม่สำเร็จ: timed out ไม่สำเร็จ: ยกเลิกแล้วเพราะกำลังปิดโปรแกรม"},
      // A batch's lines, each on its own; the agent's own message stays.
      {"PC-1: เชื่อมต่อ PC-1 ไม่สำเร็จ: timed out\nPC-2: ไม่อนุญาต\nPC-3: เชื่อมต่อ PC-3 ไม่สำเร็จ: No route to host",
       "PC-1: เชื่อมต่อ PC-1 ไม่สำเร็จ: เครื่องไม่ตอบกลับภายในเวลาที่กำหนด\nPC-2: ไม่อนุญาต\n"
       "PC-3: เชื่อมต่อ PC-3 ไม่สำเร็จ: ติดต่อเครื่องไม่ได้ (เครื่องอาจปิดอยู่หรือไม่ได้ต่อเครือข่าย)"},
      // A refusal's bare reason phrase, alone or after the computer.
      {"Internal Server Error", "โปรแกรมฝั่งนักเรียนทำงานผิดพลาด"},
      {"PC-1: Forbidden\nPC-2: Unauthorized",
       "PC-1: เครื่องนักเรียนไม่อนุญาตคำสั่งนี้\nPC-2: รหัสของครูไม่ตรงกับเครื่องนักเรียน (ตรวจสอบรหัสที่ตั้งค่าไว้)"},
      {"PC-1: forbidden", "PC-1: forbidden"},
      {"Forbidden room", "Forbidden room"},
      {"timed out", "timed out"},
      {"สำเร็จ 3 เครื่อง\n\n", "สำเร็จ 3 เครื่อง\n\n"},
      {"", ""},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(teacher_text(message), shown) << message;
}

TEST(ShownFailureText, KeepsTheSystemsTextInTheLogOnce) {
  const std::string message = "เชื่อมต่อ LAB-PC01 ไม่สำเร็จ: timed out";
  const std::string words = "เชื่อมต่อ LAB-PC01 ไม่สำเร็จ: เครื่องไม่ตอบกลับภายในเวลาที่กำหนด";
  struct Case {
    const char* description;
    std::string message;
    std::string shown_now;
    std::string logged;  // standard error's line, empty for none
  };
  const Case cases[] = {
      {"a new failure in Thai words", message, "", "deskmora: restart failed: " + message + "\n"},
      {"the same failure shown again", message, words, ""},
      {"after another one", message, "เชื่อมต่อ LAB-PC01 ไม่สำเร็จ: Connection refused",
       "deskmora: restart failed: " + message + "\n"},
      {"nothing to put in other words", "นักเรียนปฏิเสธคำขอ", "", ""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const std::string shown = shown_failure_text("restart failed", c.message, c.shown_now);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.logged) << c.description;
    EXPECT_EQ(shown, teacher_text(c.message)) << c.description;
  }
}

TEST(FileFailureWords, SayWhyAndWhatToDo) {
  namespace fs = std::filesystem;
  auto failure = [](std::errc condition) {
    return fs::filesystem_error("open", fs::path("/data/classroom.tmp"), std::make_error_code(condition));
  };
  const std::pair<std::errc, const char*> cases[] = {
      {std::errc::no_space_on_device, "ดิสก์เต็ม ลบไฟล์ที่ไม่ใช้ให้มีที่ว่างก่อน"},
      {std::errc::read_only_file_system,
       "โฟลเดอร์ที่เก็บไฟล์เป็นแบบอ่านอย่างเดียว ให้ผู้ดูแลเครื่องเปิดให้เขียนได้"},
      {std::errc::permission_denied, "ไม่มีสิทธิ์เขียนในโฟลเดอร์ที่เก็บไฟล์ ให้ผู้ดูแลเครื่องเปิดสิทธิ์เขียนให้บัญชีนี้"},
      {std::errc::operation_not_permitted,
       "ไม่มีสิทธิ์เขียนในโฟลเดอร์ที่เก็บไฟล์ ให้ผู้ดูแลเครื่องเปิดสิทธิ์เขียนให้บัญชีนี้"},
      {std::errc::no_such_file_or_directory, "ไม่พบโฟลเดอร์ที่เก็บไฟล์ ตรวจสอบว่าโฟลเดอร์นั้นยังอยู่และเข้าถึงได้"},
      {std::errc::is_a_directory, "มีโฟลเดอร์หรือไฟล์ชื่อเดียวกันขวางอยู่ ให้ย้ายหรือเปลี่ยนชื่อออกไป"},
      {std::errc::file_exists, "มีโฟลเดอร์หรือไฟล์ชื่อเดียวกันขวางอยู่ ให้ย้ายหรือเปลี่ยนชื่อออกไป"},
      {std::errc::io_error, "ดิสก์อ่านหรือเขียนผิดพลาด ตรวจสอบดิสก์หรืออุปกรณ์เก็บข้อมูล"},
  };
  for (const auto& [condition, words] : cases) {
    EXPECT_EQ(file_failure_words(failure(condition)), words) << static_cast<int>(condition);
  }
  // The platform seam's own category compares by condition too: the
  // system's own number for a full disk (errno on POSIX, ERROR_DISK_FULL on
  // Windows).
#ifdef _WIN32
  constexpr int DISK_FULL = 112;
#else
  constexpr int DISK_FULL = ENOSPC;
#endif
  EXPECT_EQ(file_failure_words(std::system_error(DISK_FULL, std::system_category(), "write")),
            "ดิสก์เต็ม ลบไฟล์ที่ไม่ใช้ให้มีที่ว่างก่อน");
  // Others keep the system's short text, never a library's or the path.
  EXPECT_EQ(file_failure_words(failure(std::errc::invalid_argument)),
            "ระบบแจ้งข้อผิดพลาด: " + std::make_error_code(std::errc::invalid_argument).message());
  EXPECT_EQ(file_failure_words(std::runtime_error("odd")), "ระบบแจ้งข้อผิดพลาด: odd");
}

TEST(NoticeTexts, SayWhatWasNotSavedAndWhy) {
  const std::string why = "ดิสก์เต็ม ลบไฟล์ที่ไม่ใช้ให้มีที่ว่างก่อน";
  EXPECT_EQ(classroom_not_saved_text(why),
            "บันทึกข้อมูลห้องเรียนไม่ได้ เพราะดิสก์เต็ม ลบไฟล์ที่ไม่ใช้ให้มีที่ว่างก่อน "
            "แล้วระบบจะบันทึกใหม่เองเมื่อมีการเปลี่ยนแปลง");
  EXPECT_EQ(activity_log_not_saved_text(why), "บันทึกประวัติการใช้งานไม่ได้ เพราะดิสก์เต็ม ลบไฟล์ที่ไม่ใช้ให้มีที่ว่างก่อน");
  EXPECT_EQ(layout_not_saved_text(why),
            "บันทึกผังที่นั่งไม่ได้ เพราะดิสก์เต็ม ลบไฟล์ที่ไม่ใช้ให้มีที่ว่างก่อน "
            "แล้วผังจะบันทึกไปพร้อมการบันทึกครั้งถัดไป");
}

}  // namespace
}  // namespace deskmora
