#include "agent/windows/service_security.h"

#include <cwchar>

namespace agent::windows {

std::wstring service_sddl() {
  // P: protected, nothing inherited. Service rights in SDDL's letters:
  // CC query config, LC query status, SW enumerate dependents, LO
  // interrogate, RC read the DACL; GA all. No RP (start), WP (stop), DT
  // (pause), DC (change config), SD (delete), CR (user controls), WD/WO.
  return L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;CCLCSWLORC;;;IU)";
}

std::wstring session_pipe_sddl(const std::wstring& user_sid) {
  wchar_t mask[16];
  std::swprintf(mask, 16, L"0x%08lx", SESSION_PIPE_CLIENT_ACCESS);
  return L"D:P(A;;GA;;;SY)(A;;" + std::wstring(mask) + L";;;" + user_sid + L")";
}

}  // namespace agent::windows
