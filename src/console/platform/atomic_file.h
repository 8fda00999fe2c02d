// The file operations the classroom records are written through: durable
// atomic replace (temporary file, flush to disk, rename over the target,
// flush the directory), whole-file writes and appends. FileOps is the seam
// tests replace to make a write fail half-way.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace deskmora {

// One open file being written. Every failure throws
// std::filesystem::filesystem_error carrying the system's error.
class FileSink {
 public:
  virtual ~FileSink() = default;
  // Writes all of `bytes` (short writes are retried).
  virtual void write(std::string_view bytes) = 0;
  // Flushes the written data to the disk (fsync / FlushFileBuffers).
  virtual void sync() = 0;
  // Closes the file; a close error is reported, as it can be the first sign
  // that written data did not reach the disk.
  virtual void close() = 0;
};

enum class OpenMode {
  truncate,  // created when missing, emptied when present
  append,    // created when missing, every write goes to the end
  // Created new, readable and writable by its owner only (0600 whatever the
  // umask; on Windows the directory's ACL is inherited); fails when the name
  // exists, a symbolic link included, so the file is ours from its first byte.
  create_owner_only,
  // Created new as create_owner_only is, for the per-machine folder that
  // every teacher of the computer starts from: every interactive user may
  // read it, SYSTEM and the Administrators group may change it, and so may
  // its creator unless that is an administrator's elevated process (whose
  // group already can). On Windows a protected ACL; on POSIX 0644.
  create_machine_shared,
  // Created new as create_owner_only is, for a system service's secret:
  // SYSTEM and the Administrators group only, whoever writes it (an
  // installer's elevated process, a deployment tool running as SYSTEM, the
  // service itself). On Windows a protected ACL; on POSIX 0600, as
  // create_owner_only (such a service runs as root).
  create_system_only,
};

// The platform's file operations; every member throws
// std::filesystem::filesystem_error with the system's error.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual std::unique_ptr<FileSink> open(const std::filesystem::path& path, OpenMode mode);
  // Atomically replaces `to` with `from` (rename(2); MoveFileExW with
  // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on Windows).
  virtual void rename_over(const std::filesystem::path& from, const std::filesystem::path& to);
  // Makes a rename inside `directory` durable (fsync of the directory on
  // POSIX; nothing on Windows, where MOVEFILE_WRITE_THROUGH does it).
  virtual void sync_directory(const std::filesystem::path& directory);
};

#ifdef _WIN32
// The security descriptor, in SDDL, of a file `mode` creates
// (create_owner_only, create_machine_shared or create_system_only) for
// this process: its
// protected DACL. Throws std::filesystem::filesystem_error naming `path`
// when this process's user can't be read.
std::wstring new_file_sddl(OpenMode mode, const std::filesystem::path& path);
#endif

// The shared instance of the platform's operations.
std::shared_ptr<FileOps> system_file_ops();

// Replaces `target` with `bytes` so that after a crash or power cut it holds
// either its old content or the new one, never a torn or empty file: writes
// `temp` (same directory), flushes it to the disk, renames it over `target`
// and flushes the directory. Without the flush before the rename a power cut
// can leave `target` empty on file systems that order metadata before data.
// On failure `target` is unchanged (unless only the final directory flush
// failed) and `temp` may remain, partly written.
void replace_file_durably(FileOps& ops, const std::filesystem::path& target, const std::filesystem::path& temp,
                          std::string_view bytes);

// replace_file_durably for a file that holds a secret (config.json carries
// the access key hash, from which the signing key is derived): `temp` is
// made anew, owner-only (OpenMode::create_owner_only), after a stale one is
// removed, so the new content never sits in a file that others may read and
// the file that takes `target`'s place is this process's own.
void replace_owner_only_file_durably(FileOps& ops, const std::filesystem::path& target,
                                     const std::filesystem::path& temp, std::string_view bytes);
// The same with `temp` made as OpenMode::create_machine_shared.
void replace_machine_shared_file_durably(FileOps& ops, const std::filesystem::path& target,
                                         const std::filesystem::path& temp, std::string_view bytes);
// The same with `temp` made as OpenMode::create_system_only.
void replace_system_only_file_durably(FileOps& ops, const std::filesystem::path& target,
                                      const std::filesystem::path& temp, std::string_view bytes);

// A name beside `target` for the temporary file of its replacement:
// hidden, ".{target's name}.{16 lowercase hex digits}.tmp", the digits
// random so that two writers at once, or a leftover, never share it.
std::filesystem::path temp_path_beside(const std::filesystem::path& target);

// Whether `name` is exactly of the form temp_path_beside gives.
bool is_temp_name(std::string_view name);

// Removes from `directory` what replacements that never finished (a program
// killed half-way) left there: regular files, not links, whose names are
// exactly of the temp_path_beside form and that were last written more than
// `age` ago, so a replacement still under way elsewhere keeps its file.
// Returns how many were removed; whatever can't be read or removed is left
// as it is, silently.
std::size_t remove_stale_temp_files(const std::filesystem::path& directory, std::chrono::seconds age);

// Creates or truncates `path` and writes `bytes` (no flush to disk).
void write_whole_file(FileOps& ops, const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` to `path` (created when missing) with one open, one write
// and one close.
void append_to_file(FileOps& ops, const std::filesystem::path& path, std::string_view bytes);

}  // namespace deskmora
