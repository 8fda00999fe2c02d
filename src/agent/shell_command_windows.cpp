#include "agent/shell_command.h"

#include "console/platform/windows_headers.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "agent/wide_text.h"
#include "console/platform/system_error_text.h"

namespace agent {

void run_shell_command(const std::string& command, double delay_seconds) {
  if (command.empty()) return;
  std::thread([command, delay_seconds] {
    if (delay_seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay_seconds));
    // cmd.exe's own quoting: /s /c "..." hands the text between the outer
    // quotes over as it stands, whatever quotes it holds itself.
    std::wstring line = L"cmd.exe /d /s /c \"" + wide_text(command) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
      const std::string reason = deskmora::system_error_text(static_cast<int>(GetLastError()));
      std::fprintf(stderr, "deskmora-agent: CreateProcessW %s: %s\n", command.c_str(), reason.c_str());
      return;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    if (status != 0) std::fprintf(stderr, "deskmora-agent: '%s' failed (status %lu)\n", command.c_str(), status);
  }).detach();
}

}  // namespace agent
