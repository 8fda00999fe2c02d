#include "console/storage/activity_log.h"

#include <algorithm>
#include <fstream>

#include "console/storage/store_json.h"
#include "lan_protocol/json_reader.h"
#include "lan_protocol/text.h"

namespace deskmora {
namespace lp = lan_protocol;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

lp::Object audit_entry(const LocalTime& now, std::string_view action, std::span<const DeviceRecord> devices,
                       std::string_view result, std::string_view details) {
  lp::Array targets;
  targets.reserve(devices.size());
  for (const DeviceRecord& d : devices) {
    lp::Object o;
    o.append_unique("identity", d.identity());
    o.append_unique("computer_name", d.computer_name);
    o.append_unique("student_name", d.student_name);
    o.append_unique("address", d.address);
    targets.emplace_back(std::move(o));
  }
  lp::Object entry;
  entry.append_unique("timestamp", iso_timestamp(now));
  entry.append_unique("action", action);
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

std::optional<std::vector<std::string>> read_last_lines(const fs::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;

  // Blocks from the end towards the start; `start` becomes the offset of the
  // first wanted line once `count` line feeds have been passed. The file's
  // final LF ends the last line and is not counted.
  std::vector<std::string> blocks;
  auto hi = static_cast<std::uint64_t>(size);
  std::uint64_t start = 0;
  std::size_t feeds = 0;
  bool skip_final_feed = true;
  bool found = count == 0;
  if (found) start = hi;
  while (!found && hi > 0) {
    const std::uint64_t lo = hi > kBlockSize ? hi - kBlockSize : 0;
    std::string block(static_cast<std::size_t>(hi - lo), '\0');
    in.seekg(static_cast<std::streamoff>(lo));
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    if (in.gcount() != static_cast<std::streamsize>(block.size())) return std::nullopt;
    for (std::size_t i = block.size(); i-- > 0;) {
      if (block[i] != '\n') {
        skip_final_feed = false;
        continue;
      }
      if (skip_final_feed) {
        skip_final_feed = false;
        continue;
      }
      if (++feeds == count) {
        start = lo + i + 1;
        found = true;
        break;
      }
    }
    blocks.push_back(std::move(block));
    hi = lo;
  }

  // The blocks read hold [hi, size); the tail wanted is [start, size).
  std::string tail;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) tail += *it;
  tail.erase(0, static_cast<std::size_t>(start - hi));

  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < tail.size()) {
    std::size_t feed = tail.find('\n', pos);
    const bool terminated = feed != std::string::npos;
    if (!terminated) feed = tail.size();
    std::size_t end = feed;
    if (terminated && end > pos && tail[end - 1] == '\r') --end;
    lines.emplace_back(tail, pos, end - pos);
    pos = feed + 1;
  }
  return lines;
}

std::vector<lp::Object> read_audit_entries(const fs::path& path, std::int64_t limit) {
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(limit, 1));
  std::vector<lp::Object> entries;
  const auto lines = read_last_lines(path, wanted);
  if (!lines) return entries;
  for (auto it = lines->rbegin(); it != lines->rend(); ++it) {
    auto parsed = lp::read_json(*it);
    if (parsed.value && parsed.value->is_object()) entries.push_back(std::move(parsed.value->as_object()));
  }
  return entries;
}

}  // namespace deskmora
