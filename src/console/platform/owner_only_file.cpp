#include "console/platform/owner_only_file.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace deskmora {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {
[[noreturn]] void fail(const char* call, const fs::path& path) {
  throw fs::filesystem_error(call, path, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}
}  // namespace

void write_owner_only_file(const fs::path& path, std::string_view bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("CreateFileW", path);
  auto close_and_fail = [&](const char* call) {
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    fail(call, path);
  };
  if (!SetEndOfFile(file)) close_and_fail("SetEndOfFile");
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) close_and_fail("WriteFile");
    done += written;
  }
  if (!CloseHandle(file)) fail("CloseHandle", path);
}

#else

namespace {
[[noreturn]] void fail(const char* call, const fs::path& path, int error) {
  throw fs::filesystem_error(call, path, std::error_code(error, std::generic_category()));
}
}  // namespace

void write_owner_only_file(const fs::path& path, std::string_view bytes) {
  // Opened without O_TRUNC: the mode is narrowed first, so the new content
  // never sits in a file that others may read.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) fail("open", path, errno);
  auto close_and_fail = [&](const char* call) {
    int error = errno;
    ::close(fd);
    fail(call, path, error);
  };
  // A file owned by someone else keeps the mode its owner gave it (fchmod
  // fails with EPERM there); writing it is still allowed when it was before.
  struct stat info {};
  if (::fstat(fd, &info) != 0) close_and_fail("fstat");
  if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != (S_IRUSR | S_IWUSR) &&
      ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    close_and_fail("fchmod");
  }
  if (::ftruncate(fd, 0) != 0) close_and_fail("ftruncate");
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      close_and_fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) fail("close", path, errno);
}

#endif

}  // namespace deskmora
