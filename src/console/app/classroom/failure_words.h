// Thai words for what went wrong, for the teacher's eyes only. The system's
// own texts (the network code's and the operating system's, mostly English)
// stay what the data carries: the activity log file and deskmora.log keep
// them, and a window turns them into these words as it shows them.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace deskmora {

// The Thai words for one network failure's system text ("timed out",
// "Connection refused", ...); a text it does not know comes back unchanged.
std::string network_reason_words(std::string_view system_reason);

// A failure message as the teacher reads it: in each line, the reason after
// the last "ไม่สำเร็จ: " is put in Thai words when it is one of the common
// network failures, and a refusal's bare HTTP reason phrase ("Forbidden",
// alone or after "{computer}: ") when it is a common one; everything else
// stays as it stands.
std::string teacher_text(std::string_view message);

// teacher_text(message) for a window to show; when that differs from the
// message, the message as the system gave it goes to deskmora.log first,
// after `what` (the failed action), for whoever looks into it later. A view
// that repeats its request passes what it shows already (`shown_now`): the
// same failure again is not logged again.
std::string shown_failure_text(std::string_view what, std::string_view message, std::string_view shown_now = {});

// Why a file could not be written, and what to do about it, in Thai: the
// disk is full, the folder is read-only, there is no permission, ... For an
// error of no known kind, a general phrase with the system's own text.
std::string file_failure_words(const std::exception& error);

// "{what}ไม่ได้ เพราะ{file_failure_words}": a save that failed, as a box or
// a status line tells it ("บันทึกรหัส" -> "บันทึกรหัสไม่ได้ เพราะดิสก์เต็ม …").
std::string not_saved_text(std::string_view what, const std::exception& error);

}  // namespace deskmora
