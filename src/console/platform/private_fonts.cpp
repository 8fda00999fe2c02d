#include "console/platform/private_fonts.h"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include "console/platform/windows_headers.h"
#endif

namespace deskmora {

namespace fs = std::filesystem;

namespace {

[[maybe_unused]] std::string utf8_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

[[maybe_unused]] bool is_font_file(const fs::path& path) {
  std::string extension = utf8_text(path.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension == ".ttf" || extension == ".otf";
}

}  // namespace

PrivateFonts add_private_fonts([[maybe_unused]] const fs::path& folder) {
  PrivateFonts result;
#ifdef _WIN32
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) {
    result.problems.push_back("the fonts folder " + utf8_text(folder) + ": " + error.message());
    return result;
  }
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : entries) {
    if (entry.is_regular_file(error) && is_font_file(entry.path())) files.push_back(entry.path());
  }
  // In one order, so that the log reads alike on every computer.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // FR_PRIVATE: the font goes with the process and no other program sees it.
    if (AddFontResourceExW(file.c_str(), FR_PRIVATE, nullptr) > 0) {
      ++result.added;
    } else {
      result.problems.push_back("AddFontResourceExW " + utf8_text(file) + ": not a font Windows can load");
    }
  }
  if (files.empty()) result.problems.push_back("the fonts folder " + utf8_text(folder) + " holds no font file");
#endif
  return result;
}

}  // namespace deskmora
