#include "agent/windows/thread_desktop.h"

#include "console/platform/windows_headers.h"

namespace agent::windows {

bool take_session_desktop() {
  // The handle stays open: the thread uses the desktop as long as it runs.
  const HDESK desktop = OpenDesktopW(L"Default", 0, FALSE, GENERIC_ALL);
  return desktop != nullptr && SetThreadDesktop(desktop) != FALSE;
}

}  // namespace agent::windows
