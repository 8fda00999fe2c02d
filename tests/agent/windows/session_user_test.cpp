// The user a token stands for, as the service names the student and opens
// the helper's pipe to them: read here from this process's own token.
#include "agent/windows/session_user.h"

#include "console/platform/windows_headers.h"

#include <gtest/gtest.h>

namespace agent::windows {
namespace {

TEST(SessionUser, ATokenNamesItsUsersSidAndName) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  std::optional<SessionUser> who = token_user(token);
  CloseHandle(token);
  ASSERT_TRUE(who);
  EXPECT_EQ(who->sid.rfind(L"S-1-5-", 0), 0u);
  EXPECT_FALSE(who->name.empty());
}

TEST(SessionUser, AHandleThatIsNoTokenNamesNobody) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(token_user(event));
  CloseHandle(event);
}

}  // namespace
}  // namespace agent::windows
