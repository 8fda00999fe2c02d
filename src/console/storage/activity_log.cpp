#include "console/storage/activity_log.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>

#include "console/storage/store_json.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/text.h"

namespace deskmora {
namespace lp = lan_protocol;
namespace fs = std::filesystem;


lp::Object audit_entry(const LocalTime& now, LogAction action, std::span<const DeviceRecord> devices,
                       std::string_view result, std::string_view details) {
  lp::Array targets;
  targets.reserve(devices.size());
  for (const DeviceRecord& d : devices) {
    lp::Object o;
    o.append_unique("identity", d.identity().text());
    o.append_unique("computer_name", d.computer_name);
    o.append_unique("student_name", d.student_name);
    o.append_unique("address", d.address);
    targets.emplace_back(std::move(o));
  }
  lp::Object entry;
  entry.append_unique("timestamp", iso_timestamp(now));
  entry.append_unique("action", log_action_name(action));
  entry.append_unique("devices", std::move(targets));
  entry.append_unique("result", result);
  entry.append_unique("details", lp::first_code_points(details, AUDIT_DETAILS_LIMIT));
  return entry;
}

std::string audit_line(const lp::Object& entry, std::string_view line_end) {
  std::string line = compact_text(lp::Value(entry));
  line += line_end;
  return line;
}

namespace {

// Reads [offset, offset + out.size()) whole; false on any failure.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<char> out)>;

// Walks backwards from the end in blocks. Only the line being walked
// through is held, and only while it is within max_line_bytes: a longer one
// is walked over without keeping its bytes.
std::optional<LogLines> last_lines(const ReadAt& read_at, std::uint64_t size, std::size_t count,
                                   const TailLimits& limits) {
  LogLines newest_first;
  if (count == 0) return LogLines{};
  const std::uint64_t floor = size > limits.max_tail_bytes ? size - limits.max_tail_bytes : 0;
  const std::size_t block_bytes = std::max<std::size_t>(limits.block_bytes, 1);

  // The current line is [start, line_end); line_end is the offset of its LF,
  // or `size` for a final line without one. Its bytes read so far are in
  // `pieces`, newest piece first, unless it has grown too long.
  std::uint64_t line_end = size;
  std::vector<std::string> pieces;
  auto finish = [&](std::uint64_t start) {
    if (line_end - start > limits.max_line_bytes) {
      newest_first.emplace_back(std::nullopt);
    } else {
      std::string line;
      line.reserve(static_cast<std::size_t>(line_end - start));
      for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) line += *it;
      if (line_end < size && !line.empty() && line.back() == '\r') line.pop_back();
      newest_first.emplace_back(std::move(line));
    }
    pieces.clear();
  };

  std::string block;
  std::uint64_t hi = size;
  while (hi > floor && newest_first.size() < count) {
    const std::uint64_t lo = hi - floor > block_bytes ? hi - block_bytes : floor;
    block.resize(static_cast<std::size_t>(hi - lo));
    if (!read_at(lo, block)) return std::nullopt;
    // Within the block, the current line's bytes end at `seg_end`.
    std::size_t seg_end = static_cast<std::size_t>(std::min(line_end, hi) - lo);
    for (std::size_t i = block.size(); i-- > 0;) {
      if (block[i] != '\n') continue;
      const std::uint64_t at = lo + i;
      // The file's final LF ends the last line; it begins none.
      if (at + 1 == size) {
        line_end = at;
        seg_end = i;
        continue;
      }
      if (line_end - (at + 1) <= limits.max_line_bytes) pieces.emplace_back(block, i + 1, seg_end - (i + 1));
      finish(at + 1);
      if (newest_first.size() == count) break;
      line_end = at;
      seg_end = i;
    }
    if (newest_first.size() < count && line_end - lo <= limits.max_line_bytes)
      pieces.emplace_back(block, 0, seg_end);
    hi = lo;
  }
  if (newest_first.size() < count) {
    if (floor > 0) {
      // It is not wholly within what may be read.
      newest_first.emplace_back(std::nullopt);
    } else if (line_end < size || line_end > 0) {
      finish(0);
    }
  }
  return LogLines(std::make_move_iterator(newest_first.rbegin()), std::make_move_iterator(newest_first.rend()));
}

}  // namespace

std::optional<LogLines> read_last_lines(const fs::path& path, std::size_t count, const TailLimits& limits) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  const ReadAt read_at = [&in](std::uint64_t offset, std::span<char> out) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    return in.gcount() == static_cast<std::streamsize>(out.size());
  };
  return last_lines(read_at, static_cast<std::uint64_t>(size), count, limits);
}

LogLines last_lines_of(std::string_view content, std::size_t count, const TailLimits& limits) {
  const ReadAt read_at = [content](std::uint64_t offset, std::span<char> out) {
    content.copy(out.data(), out.size(), static_cast<std::size_t>(offset));
    return true;
  };
  return *last_lines(read_at, content.size(), count, limits);
}

std::vector<lp::Object> audit_entries_of(const LogLines& lines) {
  std::vector<lp::Object> entries;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!*it) continue;
    auto parsed = lp::read_json(**it);
    if (parsed.value && parsed.value->is_object()) entries.push_back(std::move(parsed.value->as_object()));
  }
  return entries;
}

std::vector<lp::Object> read_audit_entries(const fs::path& path, std::int64_t limit, const TailLimits& limits) {
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1));
  const auto lines = read_last_lines(path, wanted, limits);
  if (!lines) return {};
  return audit_entries_of(*lines);
}

}  // namespace deskmora
