// Writing a small file that only its owner may read, for files that hold a
// secret (config.json carries the access key hash, from which the signing
// key is derived).
#pragma once

#include <filesystem>
#include <string_view>

namespace deskmora {

// Replaces the whole content of `path` in place (no temporary file) with
// `bytes`. A new file is created readable and writable by its owner only
// (0600 on POSIX); an existing file of ours gets that mode back before the
// new content goes in. On Windows the file inherits the directory's ACL.
// Throws std::filesystem::filesystem_error naming the failing call and
// carrying the system's error.
void write_owner_only_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace deskmora
