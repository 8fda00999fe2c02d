/*
 * Checks local time as text, from fields to text and from an instant to text and back. One table
 * feeds hand-built fields to the date, clock and ISO formatters, so the machine's zone plays no
 * part. The other selects a zone through the TZ variable, converts an instant, formats it and
 * parses the ISO text back. TZ belongs to the whole process, so a guard object puts the old value
 * back after each row.
 */
#include "console/storage/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace deskmora {
namespace {

// The last number in `time` is the offset in seconds east of UTC: 5 * 3600 + 45 * 60 prints as
// +05:45.
struct FormatCase {
  LocalTime time;
  const char* date;
  const char* clock;
  const char* iso;
};

TEST(LocalTimeText, DateTimeAndOffset) {
  // The last three rows are the edges: offset seconds are dropped (6:42:04 gives +06:42), -30
  // seconds gives +00:00 and not -00:00, and year 999 is padded to four digits.
  const FormatCase cases[] = {
      {{2026, 12, 20, 8, 5, 9, 7 * 3600}, "2026-12-20", "08:05:09", "2026-12-20T08:05:09+07:00"},
      {{2026, 1, 2, 23, 59, 59, 0}, "2026-01-02", "23:59:59", "2026-01-02T23:59:59+00:00"},
      {{2026, 6, 30, 21, 30, 0, -(2 * 3600 + 30 * 60)}, "2026-06-30", "21:30:00", "2026-06-30T21:30:00-02:30"},
      {{2026, 3, 1, 0, 0, 0, 5 * 3600 + 45 * 60}, "2026-03-01", "00:00:00", "2026-03-01T00:00:00+05:45"},
      {{2026, 3, 1, 0, 0, 0, -12 * 3600}, "2026-03-01", "00:00:00", "2026-03-01T00:00:00-12:00"},
      {{2026, 3, 1, 0, 0, 0, 14 * 3600}, "2026-03-01", "00:00:00", "2026-03-01T00:00:00+14:00"},
      {{1899, 12, 31, 0, 0, 0, 6 * 3600 + 42 * 60 + 4}, "1899-12-31", "00:00:00", "1899-12-31T00:00:00+06:42"},
      {{2026, 3, 1, 0, 0, 0, -30}, "2026-03-01", "00:00:00", "2026-03-01T00:00:00+00:00"},
      {{999, 1, 1, 0, 0, 0, 0}, "0999-01-01", "00:00:00", "0999-01-01T00:00:00+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(date_text(c.time), c.date);
    EXPECT_EQ(time_text(c.time), c.clock);
    EXPECT_EQ(iso_timestamp(c.time), c.iso);
  }
}

#ifndef _WIN32
// The system's time zone decides fields and offset; TZ selects one.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      // A TZ that was unset must be unset again: an empty value would not mean the system's
      // default zone.
      unsetenv("TZ");
    }
    tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(LocalTimeAt, FollowsTheSystemsZone) {
  struct Case {
    const char* zone;
    std::time_t at;
    const char* iso;
  };
  // St_Johns appears twice because its offset depends on the instant: -03:30 in December, -02:30
  // in June.
  const Case cases[] = {
      {"Asia/Bangkok", 1766200000, "2025-12-20T10:06:40+07:00"},
      {"America/St_Johns", 1766200000, "2025-12-19T23:36:40-03:30"},
      {"America/St_Johns", 1751328000, "2025-06-30T21:30:00-02:30"},
      {"UTC", 0, "1970-01-01T00:00:00+00:00"},
      {"Asia/Kathmandu", 1766200000, "2025-12-20T08:51:40+05:45"},
      {"Europe/London", 1751328000, "2025-07-01T01:00:00+01:00"},
  };
  for (const auto& c : cases) {
    TimeZone zone(c.zone);
    EXPECT_EQ(iso_timestamp(local_time_at(c.at)), c.iso) << c.zone;
    // What the activity log writes reads back as the instant it was made.
    EXPECT_EQ(read_iso_timestamp(c.iso), std::optional<std::time_t>(c.at)) << c.iso;
  }
}
#endif  // IANA zone names through TZ are a POSIX matter

}  // namespace
}  // namespace deskmora
