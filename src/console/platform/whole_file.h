// Reading a whole (small) file into memory: the console's own data files
// are read once, whole, and then parsed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace deskmora {

// The bytes of `path`, or nothing when it can't be opened or a read fails
// (a directory, a device error). Never throws for an I/O failure.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// What read_file_up_to found.
enum class FileReadStatus : unsigned char {
  ok,          // `bytes` holds the whole file
  missing,     // nothing by that name: the only quiet absence
  not_a_file,  // a directory or another kind of entry that is not a regular file
  too_large,   // more than the limit; the rest was never read
  failed,      // its state or its bytes could not be read; `error` says why
};

struct FileRead {
  FileReadStatus status = FileReadStatus::missing;
  std::string bytes;
  std::error_code error;    // for `failed`
  const char* call = "";   // for `failed`: the call that failed (status, open, read)
};

// Reads `path` whole when it is a regular file of at most `max_bytes`, never
// holding more than `max_bytes` + 1 bytes of it, so a file grown huge by a
// fault can't exhaust memory. Never throws for an I/O failure.
FileRead read_file_up_to(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace deskmora
