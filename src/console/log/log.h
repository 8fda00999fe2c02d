// The console's log: one line per thing that went wrong and that nobody
// waits for an answer on (a failed save, a swallowed callback error, a
// skipped reply). Each line goes to standard error, and, once open_file()
// has been called, to deskmora.log in the data directory too, where it
// survives a Windows GUI program that has no standard error.
//
// The file is kept small: when a line would take it past max_bytes it is
// renamed to deskmora.log.1 (replacing the older one) and a new file is
// begun, so the two together never hold more than twice max_bytes.
// Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace deskmora::logging {

inline constexpr std::uintmax_t DEFAULT_MAX_BYTES = 1024 * 1024;
inline constexpr std::string_view FILE_NAME = "deskmora.log";
inline constexpr std::string_view OLDER_FILE_NAME = "deskmora.log.1";

// Writes "deskmora: {text}" to standard error and, with the UTC time in
// front, to the log file. A line break inside text is written as a space,
// so that one report is always one line.
void report(std::string_view text);

// Starts writing to directory/deskmora.log (appending). A file that can't be
// opened leaves standard error as the only place; the reason is reported
// there. Calling it again moves the log.
void open_file(const std::filesystem::path &directory, std::uintmax_t max_bytes = DEFAULT_MAX_BYTES);

// Stops writing to the file (the tests, and the end of main).
void close_file();

// The wall clock the file's time stamps come from, in seconds since the
// epoch; the tests fix it. An empty function restores the system clock.
void set_clock(std::function<double()> clock);

}  // namespace deskmora::logging
