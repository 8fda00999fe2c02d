#include "console/platform/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>

namespace deskmora {

namespace fs = std::filesystem;

std::optional<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // read() turns a read error (EISDIR, EIO) into badbit; an
  // istreambuf_iterator would let libstdc++'s exception out instead.
  std::string bytes;
  char block[64 * 1024];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

namespace {

// The error of the call that just failed; streams keep errno from open and
// read on the platforms we build for, but promise nothing.
std::error_code last_error() {
  const int code = errno;
  return code != 0 ? std::error_code(code, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

}  // namespace

FileRead read_file_up_to(const fs::path& path, std::size_t max_bytes) {
  FileRead result;
  std::error_code ec;
  const fs::file_status state = fs::status(path, ec);
  if (state.type() == fs::file_type::not_found) return result;
  if (ec) {
    result.status = FileReadStatus::failed;
    result.error = ec;
    result.call = "status";
    return result;
  }
  if (state.type() != fs::file_type::regular) {
    result.status = FileReadStatus::not_a_file;
    return result;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.status = FileReadStatus::failed;
    result.error = last_error();
    result.call = "open";
    return result;
  }
  char block[64 * 1024];
  const std::size_t wanted = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  while (result.bytes.size() < wanted) {
    const std::size_t chunk = std::min(sizeof block, wanted - result.bytes.size());
    errno = 0;
    in.read(block, static_cast<std::streamsize>(chunk));
    result.bytes.append(block, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
      result.status = FileReadStatus::failed;
      result.error = last_error();
      result.call = "read";
      result.bytes.clear();
      return result;
    }
    if (!in) break;  // the end of the file
  }
  if (result.bytes.size() > max_bytes) {
    result.status = FileReadStatus::too_large;
    result.bytes.clear();
    return result;
  }
  result.status = FileReadStatus::ok;
  return result;
}

}  // namespace deskmora
