#include "console/app/classroom/failure_words.h"

#include <array>
#include <system_error>
#include <utility>

#include "console/log/log.h"

namespace deskmora {

namespace {

constexpr std::string_view FAILED_MARK = "ไม่สำเร็จ: ";
constexpr std::string_view HTTP_ERROR_PREFIX = "HTTP Error ";

constexpr std::string_view TIMED_OUT = "เครื่องไม่ตอบกลับภายในเวลาที่กำหนด";
constexpr std::string_view REFUSED = "เครื่องปฏิเสธการเชื่อมต่อ (โปรแกรมฝั่งนักเรียนอาจไม่ได้เปิดอยู่)";
constexpr std::string_view HOST_UNREACHABLE = "ติดต่อเครื่องไม่ได้ (เครื่องอาจปิดอยู่หรือไม่ได้ต่อเครือข่าย)";
constexpr std::string_view NETWORK_UNREACHABLE = "เข้าถึงเครือข่ายไม่ได้ (ตรวจสอบสาย LAN หรือ Wi-Fi ของเครื่องครู)";
constexpr std::string_view CUT_OFF = "เครื่องตัดการเชื่อมต่อกลางคัน";
constexpr std::string_view NOT_PERMITTED = "ระบบไม่อนุญาตให้ส่งข้อมูลทางเครือข่าย (ตรวจสอบไฟร์วอลล์ของเครื่องครู)";

struct Reason {
  std::string_view system;
  std::string_view words;
};

// The failures a classroom meets every day: the exchange's own words (with
// those of its earlier libcurl versions, which older activity logs hold),
// glibc's strerror texts, and English Windows' Winsock texts (their full
// stop dropped, as the system text is).
constexpr std::array REASONS{
    Reason{"timed out", TIMED_OUT},
    Reason{"Connection timed out", TIMED_OUT},
    Reason{"A connection attempt failed because the connected party did not properly respond after a period of "
           "time, or established connection failed because connected host has failed to respond",
           TIMED_OUT},
    Reason{"Connection refused", REFUSED},
    Reason{"No connection could be made because the target machine actively refused it", REFUSED},
    Reason{"Remote end closed connection without response", "เครื่องปิดการเชื่อมต่อโดยไม่ตอบกลับ"},
    Reason{"Connection closed before the reply was complete", "การเชื่อมต่อถูกตัดก่อนได้รับคำตอบครบ"},
    Reason{"No route to host", HOST_UNREACHABLE},
    Reason{"Host is down", HOST_UNREACHABLE},
    Reason{"A socket operation was attempted to an unreachable host", HOST_UNREACHABLE},
    Reason{"Network is unreachable", NETWORK_UNREACHABLE},
    Reason{"Network is down", NETWORK_UNREACHABLE},
    Reason{"A socket operation was attempted to an unreachable network", NETWORK_UNREACHABLE},
    Reason{"Cannot assign requested address", "เครื่องครูยังไม่มีที่อยู่ IP ในเครือข่าย (ตรวจสอบการเชื่อมต่อเครือข่าย)"},
    Reason{"Connection reset by peer", CUT_OFF},
    Reason{"An existing connection was forcibly closed by the remote host", CUT_OFF},
    Reason{"Broken pipe", CUT_OFF},
    Reason{"Connection broken", CUT_OFF},
    Reason{"Software caused connection abort", CUT_OFF},
    Reason{"An established connection was aborted by the software in your host machine", CUT_OFF},
    Reason{"Connection failed", "เชื่อมต่อเครื่องไม่ได้"},
    Reason{"Invalid HTTP response", "เครื่องตอบกลับในรูปแบบที่อ่านไม่ได้"},
    Reason{"Name or service not known", "ไม่พบชื่อเครื่องนี้ในเครือข่าย"},
    Reason{"Invalid address", "ที่อยู่ของเครื่องไม่ถูกต้อง"},
    Reason{"Out of memory", "หน่วยความจำของเครื่องครูไม่พอ"},
    Reason{"cancelled", "ยกเลิกแล้วเพราะกำลังปิดโปรแกรม"},
    Reason{"Permission denied", NOT_PERMITTED},
    Reason{"Operation not permitted", NOT_PERMITTED},
};

// The reason phrases of the statuses an agent refuses with, when it sends
// no "message" of its own (the client shows the phrase alone then).
constexpr std::array REFUSALS{
    Reason{"Unauthorized", "รหัสของครูไม่ตรงกับเครื่องนักเรียน (ตรวจสอบรหัสที่ตั้งค่าไว้)"},
    Reason{"Forbidden", "เครื่องนักเรียนไม่อนุญาตคำสั่งนี้"},
    Reason{"Not Found", "เครื่องนักเรียนไม่รู้จักคำสั่งนี้ (โปรแกรมฝั่งนักเรียนอาจเป็นรุ่นเก่า)"},
    Reason{"Bad Request", "เครื่องนักเรียนอ่านคำสั่งไม่ได้"},
    Reason{"Conflict", "เครื่องนักเรียนกำลังทำคำสั่งอื่นอยู่"},
    Reason{"Too Many Requests", "เครื่องนักเรียนได้รับคำสั่งถี่เกินไป ลองใหม่อีกครั้ง"},
    Reason{"Internal Server Error", "โปรแกรมฝั่งนักเรียนทำงานผิดพลาด"},
    Reason{"Service Unavailable", "เครื่องนักเรียนยังไม่พร้อม ลองใหม่อีกครั้ง"},
};

const Reason* refusal(std::string_view phrase) {
  for (const Reason& reason : REFUSALS) {
    if (reason.system == phrase) return &reason;
  }
  return nullptr;
}

// "{computer}: {phrase}" of a batch, or the phrase alone of a single
// command: the phrase after the last ": ".
std::string refusal_in_words(std::string_view line) {
  const std::size_t colon = line.rfind(": ");
  const std::size_t at = colon == std::string_view::npos ? 0 : colon + 2;
  const Reason* reason = refusal(line.substr(at));
  if (reason == nullptr) return std::string(line);
  return std::string(line.substr(0, at)) + std::string(reason->words);
}

std::string line_in_words(std::string_view line) {
  const std::size_t mark = line.rfind(FAILED_MARK);
  if (mark == std::string_view::npos) return refusal_in_words(line);
  const std::size_t reason_at = mark + FAILED_MARK.size();
  return std::string(line.substr(0, reason_at)) + network_reason_words(line.substr(reason_at));
}

struct FileFault {
  std::errc condition;
  std::string_view words;
};

constexpr std::string_view NO_PERMISSION =
    "ไม่มีสิทธิ์เขียนในโฟลเดอร์ที่เก็บไฟล์ ให้ผู้ดูแลเครื่องเปิดสิทธิ์เขียนให้บัญชีนี้";
constexpr std::string_view IN_THE_WAY = "มีโฟลเดอร์หรือไฟล์ชื่อเดียวกันขวางอยู่ ให้ย้ายหรือเปลี่ยนชื่อออกไป";
constexpr std::string_view NO_FOLDER = "ไม่พบโฟลเดอร์ที่เก็บไฟล์ ตรวจสอบว่าโฟลเดอร์นั้นยังอยู่และเข้าถึงได้";

constexpr std::array FILE_FAULTS{
    FileFault{std::errc::no_space_on_device, "ดิสก์เต็ม ลบไฟล์ที่ไม่ใช้ให้มีที่ว่างก่อน"},
    FileFault{std::errc::read_only_file_system,
              "โฟลเดอร์ที่เก็บไฟล์เป็นแบบอ่านอย่างเดียว ให้ผู้ดูแลเครื่องเปิดให้เขียนได้"},
    FileFault{std::errc::permission_denied, NO_PERMISSION},
    FileFault{std::errc::operation_not_permitted, NO_PERMISSION},
    FileFault{std::errc::no_such_file_or_directory, NO_FOLDER},
    FileFault{std::errc::not_a_directory, NO_FOLDER},
    FileFault{std::errc::is_a_directory, IN_THE_WAY},
    FileFault{std::errc::file_exists, IN_THE_WAY},
    FileFault{std::errc::io_error, "ดิสก์อ่านหรือเขียนผิดพลาด ตรวจสอบดิสก์หรืออุปกรณ์เก็บข้อมูล"},
    FileFault{std::errc::file_too_large, "ไฟล์ใหญ่เกินกว่าที่ดิสก์นี้เก็บได้"},
    FileFault{std::errc::too_many_files_open, "เปิดไฟล์ไว้มากเกินไป ปิดโปรแกรมที่ไม่ใช้แล้วลองใหม่"},
    FileFault{std::errc::device_or_resource_busy, "ไฟล์ถูกโปรแกรมอื่นใช้อยู่ ปิดโปรแกรมนั้นแล้วลองใหม่"},
};

}  // namespace

std::string network_reason_words(std::string_view system_reason) {
  for (const Reason& reason : REASONS) {
    if (reason.system == system_reason) return std::string(reason.words);
  }
  // "HTTP Error 503: Service Unavailable": a phrase of ours in Thai with
  // the number, otherwise the number and the agent's own phrase, for
  // whoever looks after the agent.
  if (system_reason.starts_with(HTTP_ERROR_PREFIX)) {
    const std::string_view status = system_reason.substr(HTTP_ERROR_PREFIX.size());
    const std::size_t colon = status.find(": ");
    if (const Reason* reason = colon == std::string_view::npos ? nullptr : refusal(status.substr(colon + 2))) {
      return std::string(reason->words) + " (HTTP " + std::string(status.substr(0, colon)) + ")";
    }
    return "เครื่องตอบกลับด้วยข้อผิดพลาด (HTTP " + std::string(status) + ")";
  }
  return std::string(system_reason);
}

std::string teacher_text(std::string_view message) {
  std::string out;
  out.reserve(message.size() * 2);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = message.find('\n', start);
    out += line_in_words(message.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string shown_failure_text(std::string_view what, std::string_view message, std::string_view shown_now) {
  std::string words = teacher_text(message);
  if (words != message && words != shown_now) logging::report(std::string(what) + ": " + std::string(message));
  return words;
}

std::string file_failure_words(const std::exception& error) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const std::error_code& code = system->code();
    for (const FileFault& fault : FILE_FAULTS) {
      if (code == fault.condition) return std::string(fault.words);
    }
    return "ระบบแจ้งข้อผิดพลาด: " + code.message();
  }
  return "ระบบแจ้งข้อผิดพลาด: " + std::string(error.what());
}

std::string not_saved_text(std::string_view what, const std::exception& error) {
  return std::string(what) + "ไม่ได้ เพราะ" + file_failure_words(error);
}

}  // namespace deskmora
