// Windows: config.json holds the classroom's signing secret, and
// %PROGRAMDATA% lets every user of the computer read what is created in it.
// The file gets its own protected ACL instead: this user, SYSTEM and the
// Administrators group, full control each, nothing inherited; in the
// per-machine folder every interactive user reads it too. (Without extended
// attributes Wine keeps an ACL as the file's Unix mode and gives back only
// what that can hold.)
#ifdef _WIN32
#include "console/platform/windows_headers.h"
// after windows.h, which they need
#include <aclapi.h>
#include <sddl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/config/teacher_config.h"
#include "console/platform/atomic_file.h"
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

FileAcl entries_of(PACL dacl) {
  FileAcl result;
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
  return result;
}

FileAcl acl_of(const fs::path& file) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, &dacl, nullptr, &descriptor);
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  if (status != ERROR_SUCCESS) return {};
  FileAcl result = entries_of(dacl);
  LocalFree(descriptor);
  return result;
}

// The DACL the file is created with, through the same API calls.
FileAcl acl_given_for(OpenMode mode) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring sddl = new_file_sddl(mode, "config.json");
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                   nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  EXPECT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "nothing inherited from the folder";
  FileAcl result = entries_of(dacl);
  LocalFree(descriptor);
  return result;
}

// Wine keeps a file's ACL as its Unix mode, so there a file's own ACL says
// little; the descriptor it was created with is checked everywhere.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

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

bool runs_as_administrator() {
  const auto administrators = well_known_sid(WinBuiltinAdministratorsSid);
  BOOL member = FALSE;
  return CheckTokenMembership(nullptr, const_cast<unsigned char*>(administrators.data()), &member) && member;
}

// The per-machine folder: every interactive user reads the key to start the
// console; SYSTEM and Administrators change it, and the creator does unless
// it is an administrator's elevated process (the installer's).
void expect_machine_shared(const FileAcl& acl, bool administrator) {
  std::map<std::vector<unsigned char>, ACCESS_MASK> allowed_masks;
  for (const auto& [allowed, mask, sid] : acl.entries) {
    if (allowed) allowed_masks[sid] |= mask;
  }
  const auto interactive = well_known_sid(WinInteractiveSid);
  const auto system = well_known_sid(WinLocalSystemSid);
  const auto administrators = well_known_sid(WinBuiltinAdministratorsSid);
  for (const auto& sid : {system, administrators}) {
    EXPECT_EQ(allowed_masks[sid] & FILE_ALL_ACCESS, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
  }
  EXPECT_EQ(allowed_masks[interactive] & FILE_GENERIC_READ, static_cast<ACCESS_MASK>(FILE_GENERIC_READ));
  EXPECT_EQ(allowed_masks[interactive] & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER), 0u);
  const bool user_full = (allowed_masks[user_sid()] & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
  EXPECT_EQ(user_full, !administrator || user_sid() == system);
  // Nobody else (Users, Everyone, Authenticated Users) is let in.
  for (const auto& [sid, mask] : allowed_masks) {
    if (mask != 0) {
      EXPECT_TRUE(sid == interactive || sid == user_sid() || sid == system || sid == administrators);
    }
  }
}

TEST(MachineSharedAcl, ConfigFileLetsEveryInteractiveUserReadAndAdministratorsChange) {
  testing::TempDir temp;
  testing::ScopedEnvironment env;
  env.set("PROGRAMDATA", temp.path().string());
  const fs::path directory = temp.path() / APP_DIR_NAME;
  const bool administrator = runs_as_administrator();
  std::printf("this process %s an administrator's%s\n", administrator ? "is" : "is not",
              under_wine() ? " (Wine)" : "");
  {
    SCOPED_TRACE("the ACL it is created with");
    expect_machine_shared(acl_given_for(OpenMode::create_machine_shared), administrator);
  }
  for (const char* hash : {"first", "second"}) {
    SCOPED_TRACE(hash);
    save_config(TeacherConfig{hash, 47831, 2.0, 5}, directory);
    if (!under_wine()) expect_machine_shared(acl_of(directory / CONFIG_FILE_NAME), administrator);
    EXPECT_EQ(load_config(directory).access_key_hash, hash);
  }
}

// Elsewhere (the per-user folder) the file stays its user's alone.
TEST(MachineSharedAcl, OwnerOnlyFileIsGivenNoInteractiveEntry) {
  for (const auto& [allowed, mask, sid] : acl_given_for(OpenMode::create_owner_only).entries) {
    EXPECT_NE(sid, well_known_sid(WinInteractiveSid));
  }
}

}  // namespace
}  // namespace deskmora
#endif
