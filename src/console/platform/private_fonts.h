// The fonts shipped beside the program, for its own process only.
//
// On Linux fontconfig finds the installed Thai font and maps the family the
// console asks for onto it; Windows has neither the font nor such a rule, so
// the bundle carries the font files and the console registers them before
// the toolkit makes its first font.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace deskmora {

struct PrivateFonts {
  int added = 0;                      // font files registered
  std::vector<std::string> problems;  // one UTF-8 line per folder or file that could not be
};

// Windows: every .ttf and .otf file in `folder`, registered with
// AddFontResourceExW(FR_PRIVATE), so this process (and no other) can draw
// their families; a missing folder or a file Windows refuses is a problem.
// Elsewhere nothing is registered and nothing is a problem.
PrivateFonts add_private_fonts(const std::filesystem::path& folder);

}  // namespace deskmora
