// The session link's frames on a named pipe, as between the service and
// its helper: both directions whole, and a shut-down from another thread
// ending a read that waits (the service stopping while the helper is idle).
#include "agent/windows/pipe_channel.h"

#include "console/platform/windows_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "agent/session_link.h"
#include "agent/windows/session_supervisor.h"

namespace agent::windows {
namespace {

struct PipePair {
  std::unique_ptr<SessionChannel> service, helper;
};

PipePair connected_pipe() {
  const std::string name = new_session_pipe_name();
  const std::wstring wide(name.begin(), name.end());
  HANDLE server = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                   PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0, nullptr);
  EXPECT_NE(server, INVALID_HANDLE_VALUE);
  std::string error;
  PipePair pair;
  pair.helper = connect_session_pipe(name, error);
  EXPECT_TRUE(pair.helper) << error;
  OVERLAPPED o{};
  o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ConnectNamedPipe(server, &o)) {
    const DWORD e = GetLastError();
    EXPECT_TRUE(e == ERROR_PIPE_CONNECTED || e == ERROR_IO_PENDING) << e;
    if (e == ERROR_IO_PENDING) {
      DWORD ignored = 0;
      GetOverlappedResult(server, &o, &ignored, TRUE);
    }
  }
  CloseHandle(o.hEvent);
  pair.service = pipe_channel(server, true);
  return pair;
}

TEST(PipeChannel, CarriesFramesBothWaysWhole) {
  PipePair p = connected_pipe();
  ASSERT_TRUE(p.service && p.helper);
  SessionMessage asked;
  asked.header.append_unique("op", lan_protocol::Value(std::string("capture")));
  SessionMessage answered;
  answered.header.append_unique("id", lan_protocol::Value(7));
  // Larger than the pipe's buffer: written while the other side reads.
  answered.data = std::string(300000, '\x5a') + "\xff\xd9";
  std::thread helper([&] {
    std::optional<SessionMessage> m = read_session_message(*p.helper);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->header.find("op")->as_string(), "capture");
    EXPECT_TRUE(send_session_message(*p.helper, answered));
  });
  ASSERT_TRUE(send_session_message(*p.service, asked));
  std::optional<SessionMessage> reply = read_session_message(*p.service);
  helper.join();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->data, answered.data);
}

struct EndCase {
  const char* what;
  bool shut_down_service_end;  // else the helper's own
};

TEST(PipeChannel, AShutDownEndsAWaitingReadOnEitherEnd) {
  const EndCase cases[] = {{"the service ends the link", true}, {"the helper ends it", false}};
  for (const EndCase& c : cases) {
    PipePair p = connected_pipe();
    ASSERT_TRUE(p.service && p.helper);
    std::optional<SessionMessage> read;
    bool returned = false;
    std::thread reader([&] {
      read = read_session_message(*p.helper);
      returned = true;
    });
    (c.shut_down_service_end ? p.service : p.helper)->shut_down();
    reader.join();
    EXPECT_TRUE(returned) << c.what;
    EXPECT_FALSE(read) << c.what;
    // Nothing more goes through a link that ended.
    EXPECT_FALSE(send_session_message(*p.helper, SessionMessage{})) << c.what;
  }
}

TEST(PipeChannel, APipeThatIsNotThereIsAnErrorNamingIt) {
  std::string error;
  EXPECT_FALSE(connect_session_pipe("\\\\.\\pipe\\DeskmoraAgent.session.nobody", error));
  EXPECT_NE(error.find("DeskmoraAgent.session.nobody"), std::string::npos) << error;
}

TEST(PipeChannel, EveryNewPipeNameIsAnother) {
  const std::string a = new_session_pipe_name(), b = new_session_pipe_name();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("\\\\.\\pipe\\DeskmoraAgent.session.", 0), 0u);
  EXPECT_EQ(a.size(), std::string("\\\\.\\pipe\\DeskmoraAgent.session.").size() + 16);
}

}  // namespace
}  // namespace agent::windows
