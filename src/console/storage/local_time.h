// Local wall-clock time with its UTC offset, the time base of attendance and
// the activity log, behind a seam so tests can set the date and the offset.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace deskmora {

struct LocalTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60 (a leap second, where the system reports one)
  int utc_offset_seconds = 0;  // local time minus UTC; east of Greenwich is positive

  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// Where the store takes "now" from.
using LocalClock = std::function<LocalTime()>;

// The system's local time zone at the instant `t` (whole seconds since the
// Unix epoch). Throws std::system_error when the system can't convert it.
LocalTime local_time_at(std::time_t t);
// The current local time.
LocalTime local_now();

// "%Y-%m-%d" with a four-digit year.
std::string date_text(const LocalTime& t);
// "%H:%M:%S", 24-hour clock.
std::string time_text(const LocalTime& t);
// ISO 8601 extended to whole seconds with the offset as +HH:MM or -HH:MM
// ("+00:00", never "Z"). Offsets with leftover seconds (old local mean times)
// are cut to whole minutes.
std::string iso_timestamp(const LocalTime& t);

// The instant an iso_timestamp text names (its offset applied), in seconds
// since the Unix epoch; nothing for any other text, an impossible date or
// time included. A trailing "Z" is read as "+00:00".
std::optional<std::time_t> read_iso_timestamp(std::string_view text);

}  // namespace deskmora
