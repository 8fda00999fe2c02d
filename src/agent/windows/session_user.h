// The user a Windows token stands for, as the service reads it from the
// session's token: the SID its helper's pipe is opened to, and the name the
// console shows for the student (never what the helper itself says).
#pragma once

#include <optional>
#include <string>

namespace agent::windows {

struct SessionUser {
  std::wstring sid;  // S-1-5-21-...
  std::string name;  // the account's full name, else its login name (UTF-8)
};

// The user of `token` (a HANDLE with TOKEN_QUERY); nothing when the token
// can't be read.
std::optional<SessionUser> token_user(void* token);

}  // namespace agent::windows
