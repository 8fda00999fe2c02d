#include "console/platform/atomic_file.h"

#include "console/platform/system_error_text.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include "console/platform/windows_headers.h"
#include <sddl.h>

#include <optional>
#include <vector>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace deskmora {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32

[[noreturn]] void throw_last_error(const char* call, const fs::path& path) {
  const auto code = static_cast<int>(GetLastError());
  throw fs::filesystem_error(call, path, std::error_code(code, utf8_system_category()));
}

// Whether this process runs with the Administrators group in force: an
// elevated administrator, or SYSTEM (a deployment tool's silent install). A
// filtered token of an administrator has the group for deny only, and gets
// false here.
bool runs_as_administrator() {
  unsigned char sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  BOOL member = FALSE;
  return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
         CheckTokenMembership(nullptr, sid, &member) && member;
}

// What a new file (NewFileSecurity) gets: nothing inherited from the folder
// (%PROGRAMDATA% lets every user of the computer read, and create files).
//  create_owner_only:     this process's user, SYSTEM and Administrators,
//                         full control each.
//  create_system_only:    SYSTEM and Administrators full control, nobody
//                         else (not even its writer by name).
//  create_machine_shared: SYSTEM and Administrators full control, every
//                         interactive user (INTERACTIVE: whoever logs on at
//                         the computer or by remote desktop, not services or
//                         network logons) read only, and this process's user
//                         full control when it is not an administrator's
//                         elevated process, so a teacher's own console can
//                         change the key it stored while the other teachers
//                         only read it.
class NewFileSecurity {
 public:
  NewFileSecurity(const fs::path& path, OpenMode mode) {
    const std::wstring sddl = new_file_sddl(mode, path);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr))
      throw_last_error("ConvertStringSecurityDescriptorToSecurityDescriptorW", path);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  ~NewFileSecurity() { LocalFree(descriptor_); }
  NewFileSecurity(const NewFileSecurity&) = delete;
  NewFileSecurity& operator=(const NewFileSecurity&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

class NativeSink final : public FileSink {
 public:
  NativeSink(const fs::path& path, OpenMode mode) : path_(path) {
    const DWORD access = mode == OpenMode::append ? FILE_APPEND_DATA : GENERIC_WRITE;
    const bool created_new = mode == OpenMode::create_owner_only || mode == OpenMode::create_machine_shared ||
                             mode == OpenMode::create_system_only;
    const DWORD disposition = mode == OpenMode::append ? OPEN_ALWAYS : created_new ? CREATE_NEW : CREATE_ALWAYS;
    std::optional<NewFileSecurity> security;
    if (created_new) security.emplace(path, mode);
    handle_ = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          security ? security->attributes() : nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw_last_error("CreateFileW", path_);
  }
  ~NativeSink() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  NativeSink(const NativeSink&) = delete;
  NativeSink& operator=(const NativeSink&) = delete;

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) throw_last_error("WriteFile", path_);
      bytes.remove_prefix(written);
    }
  }
  void sync() override {
    if (!FlushFileBuffers(handle_)) throw_last_error("FlushFileBuffers", path_);
  }
  void close() override {
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) throw_last_error("CloseHandle", path_);
  }

 private:
  fs::path path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

#else

[[noreturn]] void throw_errno(const char* call, const fs::path& path) {
  throw fs::filesystem_error(call, path, std::error_code(errno, std::generic_category()));
}

class NativeSink final : public FileSink {
 public:
  NativeSink(const fs::path& path, OpenMode mode) : path_(path) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    mode_t permissions = 0666;
    switch (mode) {
      case OpenMode::truncate: flags |= O_TRUNC; break;
      case OpenMode::append: flags |= O_APPEND; break;
      case OpenMode::create_owner_only:
      case OpenMode::create_system_only:
        flags |= O_EXCL | O_NOFOLLOW;
        permissions = S_IRUSR | S_IWUSR;
        break;
      case OpenMode::create_machine_shared:
        flags |= O_EXCL | O_NOFOLLOW;
        permissions = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
        break;
    }
    do {
      fd_ = ::open(path.c_str(), flags, permissions);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw_errno("open", path_);
    // The umask may have taken the owner's write bit too; the mode is exact
    // so the next save can open the file as this one did.
    const bool exact = mode != OpenMode::truncate && mode != OpenMode::append;
    if (exact && ::fchmod(fd_, permissions) != 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
      throw_errno("fchmod", path_);
    }
  }
  ~NativeSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  NativeSink(const NativeSink&) = delete;
  NativeSink& operator=(const NativeSink&) = delete;

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw_errno("write", path_);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void sync() override {
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) throw_errno("fsync", path_);
    }
  }
  void close() override {
    const int fd = fd_;
    fd_ = -1;
    // After EINTR the descriptor is gone on Linux; retrying could close
    // someone else's, so a close is tried once.
    if (::close(fd) != 0 && errno != EINTR) throw_errno("close", path_);
  }

 private:
  fs::path path_;
  int fd_ = -1;
};

#endif

}  // namespace

#ifdef _WIN32
std::wstring new_file_sddl(OpenMode mode, const fs::path& path) {
  if (mode == OpenMode::create_system_only) return L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) throw_last_error("OpenProcessToken", path);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const BOOL got = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!got) {
    SetLastError(error);
    throw_last_error("GetTokenInformation", path);
  }
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid))
    throw_last_error("ConvertSidToStringSidW", path);
  // P: protected, no inherited entries; FA: all access; FR: read.
  const std::wstring user_entry = L"(A;;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  if (mode == OpenMode::create_machine_shared) {
    return L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;IU)" + (runs_as_administrator() ? std::wstring() : user_entry);
  }
  return L"D:P" + user_entry + L"(A;;FA;;;SY)(A;;FA;;;BA)";
}
#endif

std::unique_ptr<FileSink> FileOps::open(const fs::path& path, OpenMode mode) {
  return std::make_unique<NativeSink>(path, mode);
}

void FileOps::rename_over(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw_last_error("MoveFileExW", to);
#else
  if (::rename(from.c_str(), to.c_str()) != 0)
    throw fs::filesystem_error("rename", from, to, std::error_code(errno, std::generic_category()));
#endif
}

void FileOps::sync_directory(const fs::path& directory) {
#ifdef _WIN32
  (void)directory;
#else
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_errno("open", directory);
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  const int saved = errno;
  ::close(fd);
  // Some file systems cannot flush a directory (EINVAL); the rename is then
  // as durable as that file system makes it, which is no failure of ours.
  if (rc != 0 && saved != EINVAL && saved != ENOTSUP)
    throw fs::filesystem_error("fsync", directory, std::error_code(saved, std::generic_category()));
#endif
}

std::shared_ptr<FileOps> system_file_ops() {
  static const auto ops = std::make_shared<FileOps>();
  return ops;
}

namespace {

void write_durably_and_rename(FileOps& ops, const fs::path& target, const fs::path& temp, std::string_view bytes,
                              OpenMode mode) {
  {
    auto sink = ops.open(temp, mode);
    sink->write(bytes);
    sink->sync();
    sink->close();
  }
  ops.rename_over(temp, target);
  fs::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  ops.sync_directory(directory);
}

}  // namespace

void replace_file_durably(FileOps& ops, const fs::path& target, const fs::path& temp, std::string_view bytes) {
  write_durably_and_rename(ops, target, temp, bytes, OpenMode::truncate);
}

namespace {

void replace_with_new_file_durably(FileOps& ops, const fs::path& target, const fs::path& temp,
                                   std::string_view bytes, OpenMode creation) {
  // A leftover of a save that failed; if it can't be removed, the exclusive
  // open below reports why.
  std::error_code ignored;
  fs::remove(temp, ignored);
  write_durably_and_rename(ops, target, temp, bytes, creation);
}

}  // namespace

void replace_owner_only_file_durably(FileOps& ops, const fs::path& target, const fs::path& temp,
                                     std::string_view bytes) {
  replace_with_new_file_durably(ops, target, temp, bytes, OpenMode::create_owner_only);
}

void replace_machine_shared_file_durably(FileOps& ops, const fs::path& target, const fs::path& temp,
                                         std::string_view bytes) {
  replace_with_new_file_durably(ops, target, temp, bytes, OpenMode::create_machine_shared);
}

void replace_system_only_file_durably(FileOps& ops, const fs::path& target, const fs::path& temp,
                                      std::string_view bytes) {
  replace_with_new_file_durably(ops, target, temp, bytes, OpenMode::create_system_only);
}

namespace {

constexpr std::string_view TEMP_SUFFIX = ".tmp";
constexpr std::size_t TEMP_DIGITS = 16;

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

fs::path temp_path_beside(const fs::path& target) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  char digits[TEMP_DIGITS + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  fs::path name = ".";
  name += target.filename();
  name += ".";
  name += digits;
  name += TEMP_SUFFIX;
  return target.parent_path() / name;
}

bool is_temp_name(std::string_view name) {
  // "." + at least one character + "." + the digits + ".tmp"
  if (name.size() < 1 + 1 + 1 + TEMP_DIGITS + TEMP_SUFFIX.size() || name.front() != '.') return false;
  if (name.substr(name.size() - TEMP_SUFFIX.size()) != TEMP_SUFFIX) return false;
  name.remove_suffix(TEMP_SUFFIX.size());
  for (std::size_t i = name.size() - TEMP_DIGITS; i < name.size(); ++i) {
    if (!is_lower_hex(name[i])) return false;
  }
  return name[name.size() - TEMP_DIGITS - 1] == '.';
}

std::size_t remove_stale_temp_files(const fs::path& directory, std::chrono::seconds age) {
  std::error_code ec;
  fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, ec);
  if (ec) return 0;
  const fs::file_time_type cutoff = fs::file_time_type::clock::now() - age;
  std::size_t removed = 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const std::u8string name = path.filename().u8string();
    if (!is_temp_name(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()))) continue;
    if (fs::symlink_status(path, ec).type() != fs::file_type::regular) continue;
    const fs::file_time_type written = fs::last_write_time(path, ec);
    if (ec || written >= cutoff) continue;
    if (fs::remove(path, ec)) ++removed;
  }
  return removed;
}

void write_whole_file(FileOps& ops, const fs::path& path, std::string_view bytes) {
  auto sink = ops.open(path, OpenMode::truncate);
  sink->write(bytes);
  sink->close();
}

void append_to_file(FileOps& ops, const fs::path& path, std::string_view bytes) {
  auto sink = ops.open(path, OpenMode::append);
  sink->write(bytes);
  sink->close();
}

}  // namespace deskmora
