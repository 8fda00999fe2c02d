// The service's and its pipe's DACLs as Windows' own access check reads
// them: what an interactive user who is no administrator may do to the
// service, and who may open the helper's pipe. (Wine's service manager and
// pipes don't enforce them; this is the check that can run anywhere.)
#include "agent/windows/service_security.h"

#include "console/platform/windows_headers.h"
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace agent::windows {
namespace {

// This process's token as an impersonation token, with the Administrators
// group for deny only (as an ordinary user's, or a filtered admin's).
HANDLE ordinary_user_token() {
  HANDLE process = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process)) return nullptr;
  unsigned char admins[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof admins;
  CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
  SID_AND_ATTRIBUTES disabled{admins, 0};
  HANDLE restricted = nullptr;
  CreateRestrictedToken(process, 0, 1, &disabled, 0, nullptr, 0, nullptr, &restricted);
  CloseHandle(process);
  HANDLE impersonation = nullptr;
  if (restricted != nullptr) {
    DuplicateToken(restricted, SecurityImpersonation, &impersonation);
    CloseHandle(restricted);
  }
  return impersonation;
}

std::wstring own_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

// Whether `token` gets `wanted` (no generic rights) from `sddl` with its
// owner and group set to SYSTEM, as a service's or a pipe's would be.
bool granted(HANDLE token, const std::wstring& sddl, DWORD wanted, GENERIC_MAPPING mapping) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring whole = L"O:SYG:SY" + sddl;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(whole.c_str(), SDDL_REVISION_1, &descriptor,
                                                                   nullptr));
  PRIVILEGE_SET privileges{};
  DWORD privileges_size = sizeof privileges;
  DWORD access = 0;
  BOOL status = FALSE;
  const BOOL checked = AccessCheck(descriptor, token, wanted, &mapping, &privileges, &privileges_size, &access, &status);
  LocalFree(descriptor);
  return checked && status;
}

const GENERIC_MAPPING SERVICE_MAPPING{STANDARD_RIGHTS_READ | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                                         SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS,
                                     STANDARD_RIGHTS_WRITE | SERVICE_CHANGE_CONFIG,
                                     STANDARD_RIGHTS_EXECUTE | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
                                         SERVICE_USER_DEFINED_CONTROL,
                                     SERVICE_ALL_ACCESS};
const GENERIC_MAPPING FILE_MAPPING{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};

struct AccessCase {
  const char* what;
  DWORD access;
  bool allowed;
};

TEST(ServiceSecurity, AnInteractiveUserMayQueryTheServiceButNotStopOrChangeIt) {
  HANDLE student = ordinary_user_token();
  ASSERT_NE(student, nullptr);
  const AccessCase cases[] = {
      {"query status", SERVICE_QUERY_STATUS, true},   {"query config", SERVICE_QUERY_CONFIG, true},
      {"interrogate", SERVICE_INTERROGATE, true},      {"stop", SERVICE_STOP, false},
      {"start", SERVICE_START, false},                 {"pause", SERVICE_PAUSE_CONTINUE, false},
      {"change config", SERVICE_CHANGE_CONFIG, false}, {"delete", DELETE, false},
      {"change the DACL", WRITE_DAC, false},           {"take ownership", WRITE_OWNER, false},
      {"user controls", SERVICE_USER_DEFINED_CONTROL, false},
  };
  for (const AccessCase& c : cases) {
    EXPECT_EQ(granted(student, service_sddl(), c.access, SERVICE_MAPPING), c.allowed) << c.what;
  }
  CloseHandle(student);
}

TEST(ServiceSecurity, OnlyTheSessionsUserMayOpenTheHelpersPipeAndOnlyToReadAndWrite) {
  HANDLE student = ordinary_user_token();
  ASSERT_NE(student, nullptr);
  const std::wstring ours = session_pipe_sddl(own_sid());
  const AccessCase cases[] = {
      {"open as the helper does", SESSION_PIPE_CLIENT_ACCESS, true},
      {"make another instance (FILE_CREATE_PIPE_INSTANCE)", FILE_APPEND_DATA, false},
      {"GENERIC_WRITE, which holds it", GENERIC_WRITE, false},
      {"change the DACL", WRITE_DAC, false},
      {"change its attributes", FILE_WRITE_ATTRIBUTES, false},
  };
  for (const AccessCase& c : cases) {
    EXPECT_EQ(granted(student, ours, c.access, FILE_MAPPING), c.allowed) << c.what;
  }
  // Another session's user: not even to connect.
  EXPECT_FALSE(granted(student, session_pipe_sddl(L"S-1-5-21-1004336348-1177238915-682003330-1001"),
                       SESSION_PIPE_CLIENT_ACCESS, FILE_MAPPING));
  CloseHandle(student);
}

}  // namespace
}  // namespace agent::windows
