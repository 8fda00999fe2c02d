// Windows: config.json holds the classroom's signing secret, and
// %PROGRAMDATA% lets every user of the computer read what is created in it.
// The file gets its own protected ACL instead: this user, SYSTEM and the
// Administrators group, full control each, nothing inherited. (Wine shows
// such an ACL through the file's Unix mode: the user and SYSTEM.)
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/config/teacher_config.h"
#include "scoped_environment.h"

namespace deskmora {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> well_known_sid(WELL_KNOWN_SID_TYPE type) {
  DWORD size = SECURITY_MAX_SID_SIZE;
  std::vector<unsigned char> sid(size);
  EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &size));
  sid.resize(size);
  return sid;
}

std::vector<unsigned char> user_sid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  CloseHandle(token);
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

struct FileAcl {
  // Each entry: allowed, its mask, its SID's bytes.
  std::vector<std::tuple<bool, ACCESS_MASK, std::vector<unsigned char>>> entries;
};

FileAcl acl_of(const fs::path& file) {
  FileAcl result;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, &dacl, nullptr, &descriptor);
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  if (status != ERROR_SUCCESS) return result;
  ACL_SIZE_INFORMATION size{};
  if (dacl != nullptr && GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) {
    for (DWORD i = 0; i < size.AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) continue;
      const auto* header = static_cast<ACE_HEADER*>(ace);
      const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      PSID sid = const_cast<DWORD*>(&allowed->SidStart);
      const auto* bytes = static_cast<const unsigned char*>(sid);
      result.entries.emplace_back(header->AceType == ACCESS_ALLOWED_ACE_TYPE, allowed->Mask,
                                  std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid)));
    }
  }
  LocalFree(descriptor);
  return result;
}

TEST(OwnerOnlyAcl, ConfigFileGrantsOnlyThisUserSystemAndAdministrators) {
  testing::TempDir temp;
  const fs::path directory = temp.path() / "QuorvaneDeskmora";
  // Saved twice: the first save creates the file, the second replaces it
  // through config.tmp, which must be as closed as the first.
  for (const char* hash : {"first", "second"}) {
    SCOPED_TRACE(hash);
    save_config(TeacherConfig{hash, 47831, 2.0, 5}, directory);
    const FileAcl acl = acl_of(directory / CONFIG_FILE_NAME);
    const std::set<std::vector<unsigned char>> allowed_sids{user_sid(), well_known_sid(WinLocalSystemSid),
                                                            well_known_sid(WinBuiltinAdministratorsSid)};
    bool user_has_full_control = false;
    for (const auto& [allowed, mask, sid] : acl.entries) {
      // Nobody else (Users, Everyone, Authenticated Users) is let in.
      if (allowed) {
        EXPECT_EQ(allowed_sids.count(sid), 1u);
      }
      if (allowed && sid == user_sid() && (mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS) user_has_full_control = true;
    }
    EXPECT_TRUE(user_has_full_control);
    EXPECT_EQ(load_config(directory).access_key_hash, hash);
  }
}

}  // namespace
}  // namespace deskmora
#endif
