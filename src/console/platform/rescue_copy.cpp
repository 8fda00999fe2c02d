#include "console/platform/rescue_copy.h"

#include <cerrno>
#include <system_error>

namespace deskmora {

namespace fs = std::filesystem;

namespace {

fs::path rescue_name(const fs::path& file, std::string_view stamp, int number) {
  std::string name = file.stem().string();
  name += ".damaged-";
  name += stamp;
  if (number > 1) {
    name += '-';
    name += std::to_string(number);
  }
  name += file.extension().string();
  return file.parent_path() / name;
}

bool name_taken(const std::error_code& ec) { return ec == std::errc::file_exists; }

}  // namespace

std::string rescue_stamp(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) throw std::system_error(errno, std::generic_category(), "localtime_s");
#else
  if (localtime_r(&t, &tm) == nullptr) throw std::system_error(errno, std::generic_category(), "localtime_r");
#endif
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return std::string(text, n);
}

fs::path keep_aside(const fs::path& file, std::string_view stamp) {
  std::error_code ec;
  const fs::file_status state = fs::symlink_status(file, ec);
  if (ec) throw fs::filesystem_error("symlink_status", file, ec);
  const bool movable = state.type() == fs::file_type::directory;
  for (int number = 1; number <= RESCUE_NAMES_PER_STAMP; ++number) {
    const fs::path aside = rescue_name(file, stamp, number);
    if (movable) {
      // rename(2) would replace an empty directory of that name; looking
      // first leaves a window only another program could use.
      if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found) continue;
      fs::rename(file, aside, ec);
      if (ec) throw fs::filesystem_error("rename", file, aside, ec);
      return aside;
    }
    // Both fail rather than replace an existing name.
    fs::create_hard_link(file, aside, ec);
    if (name_taken(ec)) continue;
    if (!ec) return aside;
    fs::copy_file(file, aside, fs::copy_options::none, ec);
    if (name_taken(ec)) continue;
    if (ec) {
      std::error_code ignored;
      fs::remove(aside, ignored);
      throw fs::filesystem_error("copy_file", file, aside, ec);
    }
    return aside;
  }
  throw fs::filesystem_error("keep_aside", file, std::make_error_code(std::errc::file_exists));
}

}  // namespace deskmora
