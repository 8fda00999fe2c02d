#include "console/platform/executable_directory.h"

#include <string>
#include <system_error>
#include <vector>

#include "console/platform/windows_headers.h"

namespace deskmora {

namespace fs = std::filesystem;

fs::path executable_path() {
#ifdef _WIN32
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return fs::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : exe;
#endif
}

fs::path executable_directory() {
  const fs::path exe = executable_path();
  if (exe.empty()) return {};
  std::error_code error;
  fs::path resolved = fs::canonical(exe, error);
  return (error ? exe : resolved).parent_path();
}

}  // namespace deskmora
