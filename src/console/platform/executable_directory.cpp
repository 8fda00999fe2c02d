#include "console/platform/executable_directory.h"

#include <string>
#include <system_error>
#include <vector>

#include "console/platform/windows_headers.h"

namespace deskmora {

namespace fs = std::filesystem;

fs::path executable_directory() {
  std::error_code error;
#ifdef _WIN32
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      fs::path exe(std::wstring(buffer.data(), length));
      fs::path resolved = fs::canonical(exe, error);
      return (error ? exe : resolved).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
#else
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  fs::path resolved = fs::canonical(exe, error);
  return (error ? exe : resolved).parent_path();
#endif
}

}  // namespace deskmora
