#include "agent/this_computer.h"

#include "console/platform/windows_headers.h"

#include "agent/wide_text.h"

namespace agent {

std::string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return "student-pc";
  return utf8_text(std::wstring_view(name, size));
}

long long process_id() { return static_cast<long long>(GetCurrentProcessId()); }

}  // namespace agent
