#include "console/storage/local_time.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace deskmora {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), after
// Howard Hinnant's days_from_civil.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string two_digits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

LocalTime local_time_at(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) throw std::system_error(errno, std::generic_category(), "localtime_s");
#else
  if (localtime_r(&t, &tm) == nullptr) throw std::system_error(errno, std::generic_category(), "localtime_r");
#endif
  LocalTime out;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  // The offset is what the local fields say minus the instant itself; this
  // needs no tm_gmtoff, which Windows lacks.
  const std::int64_t local_seconds =
      days_from_civil(out.year, static_cast<unsigned>(out.month), static_cast<unsigned>(out.day)) * 86400 +
      out.hour * 3600 + out.minute * 60 + (out.second > 59 ? 59 : out.second);
  out.utc_offset_seconds = static_cast<int>(local_seconds - static_cast<std::int64_t>(t));
  return out;
}

std::optional<std::time_t> read_iso_timestamp(std::string_view text) {
  // "YYYY-MM-DDTHH:MM:SS" then "+HH:MM", "-HH:MM" or "Z".
  auto digits = [&](std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  auto is = [&](std::size_t at, char c) { return at < text.size() && text[at] == c; };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(0, 4, year) || !is(4, '-') || !digits(5, 2, month) || !is(7, '-') || !digits(8, 2, day) ||
      !is(10, 'T') || !digits(11, 2, hour) || !is(13, ':') || !digits(14, 2, minute) || !is(16, ':') ||
      !digits(17, 2, second)) {
    return std::nullopt;
  }
  int offset = 0;
  if (text.size() == 20 && is(19, 'Z')) {
    offset = 0;
  } else {
    int offset_hours = 0, offset_minutes = 0;
    if (text.size() != 25 || !(is(19, '+') || is(19, '-')) || !digits(20, 2, offset_hours) || !is(22, ':') ||
        !digits(23, 2, offset_minutes) || offset_hours > 23 || offset_minutes > 59) {
      return std::nullopt;
    }
    offset = (offset_hours * 3600 + offset_minutes * 60) * (is(19, '-') ? -1 : 1);
  }
  static constexpr int DAYS_IN_MONTH[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > DAYS_IN_MONTH[month - 1] || (month == 2 && day == 29 && !leap) ||
      hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  const std::int64_t local_seconds =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
      minute * 60 + second;
  return static_cast<std::time_t>(local_seconds - offset);
}

LocalTime local_now() { return local_time_at(std::time(nullptr)); }

std::string date_text(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

std::string time_text(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

std::string iso_timestamp(const LocalTime& t) {
  const int magnitude = std::abs(t.utc_offset_seconds) / 60;
  std::string out = date_text(t);
  out += 'T';
  out += time_text(t);
  out += t.utc_offset_seconds < 0 && magnitude > 0 ? '-' : '+';
  out += two_digits(magnitude / 60);
  out += ':';
  out += two_digits(magnitude % 60);
  return out;
}

}  // namespace deskmora
