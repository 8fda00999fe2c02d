// The text-file line end of the platform.
#pragma once

#include <filesystem>
#include <string_view>

namespace deskmora {

#ifdef _WIN32
inline constexpr std::string_view LINE_END = "\r\n";
#else
inline constexpr std::string_view LINE_END = "\n";
#endif

}  // namespace deskmora
