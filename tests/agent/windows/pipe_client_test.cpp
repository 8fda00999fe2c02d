// The service's check of its pipe's client: what the system says of the
// process at the other end, and which sessions' helpers are taken.
#include "agent/windows/pipe_client.h"

#include "console/platform/windows_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace agent::windows {
namespace {

TEST(PipeClient, TheSystemNamesTheClientsProcessAndSession) {
  const std::wstring name = L"\\\\.\\pipe\\deskmora-agent-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT |
                                   PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  HANDLE client = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  const BOOL connected = ConnectNamedPipe(server, nullptr);
  EXPECT_TRUE(connected || GetLastError() == ERROR_PIPE_CONNECTED);

  std::optional<PipeClient> seen = pipe_client(server);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->process_id, GetCurrentProcessId());
  DWORD own_session = 0;
  ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &own_session));
  EXPECT_EQ(seen->session_id, own_session);
  CloseHandle(client);
  CloseHandle(server);
}

TEST(PipeClient, AHandleThatIsNoPipeHasNoClient) {
  EXPECT_FALSE(pipe_client(INVALID_HANDLE_VALUE));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(pipe_client(event));
  CloseHandle(event);
}

TEST(PipeClient, OnlyAHelperOfTheServedSessionIsTaken) {
  struct Row {
    unsigned long client_session, served_session;
    bool taken;
  };
  const Row rows[] = {{1, 1, true}, {2, 1, false}, {1, 2, false}, {0, 0, false}, {0, 1, false}, {3, 3, true}};
  for (const Row& r : rows) {
    EXPECT_EQ(serves_session(PipeClient{42, r.client_session}, r.served_session), r.taken)
        << r.client_session << " for " << r.served_session;
  }
}

}  // namespace
}  // namespace agent::windows
