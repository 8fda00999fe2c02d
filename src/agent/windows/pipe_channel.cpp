#include "agent/windows/pipe_channel.h"

#include "console/platform/windows_headers.h"

#include <algorithm>

#include "agent/wide_text.h"
#include "agent/windows/service_security.h"
#include "console/platform/system_error_text.h"

namespace agent::windows {

namespace {

// Each read and write is overlapped and waits for its own event or for
// the channel's shut-down event, whichever comes first, so a shut_down()
// from another thread ends a read blocked in ReadFile (a synchronous pipe
// handle can't be woken that way; CloseHandle under it would race).
class PipeChannel final : public SessionChannel {
 public:
  PipeChannel(HANDLE pipe, bool server_end)
      : pipe_(pipe), server_end_(server_end), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~PipeChannel() override {
    CloseHandle(pipe_);
    CloseHandle(stop_);
  }
  PipeChannel(const PipeChannel&) = delete;
  PipeChannel& operator=(const PipeChannel&) = delete;

  bool write_all(const char* bytes, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
      DWORD done = 0;
      if (!transfer(false, const_cast<char*>(bytes), chunk, done) || done == 0) return false;
      bytes += done;
      size -= done;
    }
    return true;
  }

  bool read_all(char* bytes, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
      DWORD done = 0;
      if (!transfer(true, bytes, chunk, done) || done == 0) return false;
      bytes += done;
      size -= done;
    }
    return true;
  }

  void shut_down() override {
    SetEvent(stop_);
    if (server_end_) DisconnectNamedPipe(pipe_);
  }

 private:
  bool transfer(bool reading, char* bytes, DWORD size, DWORD& done) {
    if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) return false;
    OVERLAPPED o{};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (o.hEvent == nullptr) return false;
    const BOOL started = reading ? ReadFile(pipe_, bytes, size, nullptr, &o) : WriteFile(pipe_, bytes, size, nullptr, &o);
    bool ok = started != FALSE;
    if (!started && GetLastError() == ERROR_IO_PENDING) {
      const HANDLE waits[2] = {o.hEvent, stop_};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) CancelIoEx(pipe_, &o);
      ok = true;
    }
    // Waits for the end of the operation, cancelled or not: `o` and the
    // buffer must outlive it.
    ok = ok && GetOverlappedResult(pipe_, &o, &done, TRUE) != FALSE;
    CloseHandle(o.hEvent);
    return ok;
  }

  const HANDLE pipe_;
  const bool server_end_;
  const HANDLE stop_;
};

}  // namespace

std::unique_ptr<SessionChannel> pipe_channel(void* pipe, bool server_end) {
  return std::make_unique<PipeChannel>(static_cast<HANDLE>(pipe), server_end);
}

std::unique_ptr<SessionChannel> connect_session_pipe(const std::string& name, std::string& error) {
  const std::wstring wide = wide_text(name);
  const HANDLE pipe = CreateFileW(wide.c_str(), SESSION_PIPE_CLIENT_ACCESS, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    error = "CreateFileW " + name + ": " + deskmora::system_error_text(static_cast<int>(GetLastError()));
    return nullptr;
  }
  return pipe_channel(pipe, false);
}

}  // namespace agent::windows
