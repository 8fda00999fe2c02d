#include "agent/windows/session_user.h"

#include "console/platform/windows_headers.h"
#include <lm.h>
#include <sddl.h>

#include <vector>

#include "agent/wide_text.h"

namespace agent::windows {

std::optional<SessionUser> token_user(void* token) {
  DWORD size = 0;
  GetTokenInformation(static_cast<HANDLE>(token), TokenUser, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> user(size);
  if (!GetTokenInformation(static_cast<HANDLE>(token), TokenUser, user.data(), size, &size)) return std::nullopt;
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  wchar_t* sid_text = nullptr;
  if (!ConvertSidToStringSidW(sid, &sid_text)) return std::nullopt;
  SessionUser who{sid_text, {}};
  LocalFree(sid_text);

  wchar_t account[256] = {}, domain[256] = {};
  DWORD account_size = 256, domain_size = 256;
  SID_NAME_USE use{};
  if (!LookupAccountSidW(nullptr, sid, account, &account_size, domain, &domain_size, &use)) {
    who.name = utf8_text(who.sid);
    return who;
  }
  who.name = utf8_text(account);
  // A local account's full name, as the log-on screen shows it; a domain
  // account, which the computer's own accounts don't hold, keeps its login
  // name.
  USER_INFO_2* info = nullptr;
  if (NetUserGetInfo(nullptr, account, 2, reinterpret_cast<BYTE**>(&info)) == NERR_Success && info != nullptr) {
    if (info->usri2_full_name != nullptr && info->usri2_full_name[0] != L'\0') who.name = utf8_text(info->usri2_full_name);
  }
  if (info != nullptr) NetApiBufferFree(info);
  return who;
}

}  // namespace agent::windows
