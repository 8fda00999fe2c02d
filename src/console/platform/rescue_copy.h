// Keeping a data file that could not be read before the console replaces it:
// the teacher (or whoever helps) may want its content back, so a rescue copy
// is made under a name of its own and never overwritten by a later one.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace deskmora {

// Names tried per stamp. Stamps change every second, so more copies than
// this within one second mean something is looping, and failing is better
// than filling the directory.
inline constexpr int RESCUE_NAMES_PER_STAMP = 100;

// "YYYYMMDD-HHMMSS" of `t` in the local time zone, the stamp in rescue
// copies' names. Throws std::system_error when the system can't convert it.
std::string rescue_stamp(std::time_t t);

// Keeps `file` beside itself as "<stem>.damaged-<stamp><extension>", or, when
// that name is taken, "<stem>.damaged-<stamp>-2<extension>", "-3", ...: an
// existing rescue copy is never replaced. A file is hard-linked, so its bytes
// are kept without being read (it may be unreadable rather than damaged), or
// copied where links can't be made; anything else (a directory in the
// file's place) is moved, so the file can then be written. Returns the name
// used. Throws std::filesystem::filesystem_error naming the failing call;
// `file` is then as it was.
std::filesystem::path keep_aside(const std::filesystem::path& file, std::string_view stamp);

}  // namespace deskmora
