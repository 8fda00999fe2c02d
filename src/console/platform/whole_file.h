// Reading a whole (small) file into memory: the console's own data files
// are read once, whole, and then parsed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace deskmora {

// The bytes of `path`, or nothing when it can't be opened or a read fails
// (a directory, a device error). Never throws for an I/O failure.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace deskmora
