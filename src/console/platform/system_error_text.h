// The operating system's own description of an error code, as UTF-8.
//
// On Windows the narrow calls (FormatMessageA, std::system_category() under
// mingw and MSVC) answer in the ANSI code page, 874 on Thai Windows, while
// every text the console shows is UTF-8. These go through the wide API.
#pragma once

#include <string>
#include <system_error>

namespace deskmora {

// GetLastError()/WSAGetLastError() codes on Windows, errno values elsewhere.
// Trailing full stop and line ends dropped.
std::string system_error_text(int code);

// std::system_category() with message() as above; conditions compare as
// std::system_category()'s do. Errors thrown from the platform seam use it.
const std::error_category& utf8_system_category();

}  // namespace deskmora
