// UTF-8, the agent's text everywhere, to and from the UTF-16 of the wide
// Windows calls (the narrow ones would read the ANSI code page, 874 on Thai
// Windows). Windows only.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

namespace agent {

// Ill-formed input turns into U+FFFD, as MultiByteToWideChar does.
std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

}  // namespace agent
#endif
