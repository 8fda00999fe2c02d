// The activity log, activity-log.jsonl: one compact JSON object per line,
// appended to and never rewritten. These functions build and read its lines;
// ClassroomStore::audit and ::audit_rows are the operations callers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/model/device_record.h"
#include "console/storage/local_time.h"
#include "console/storage/log_action.h"
#include "lan_protocol/json_value.h"

namespace deskmora {

inline constexpr const char* AUDIT_FILE_NAME = "activity-log.jsonl";
// `details` is cut to this many code points.
inline constexpr std::size_t AUDIT_DETAILS_LIMIT = 1000;
inline constexpr std::int64_t AUDIT_DEFAULT_LIMIT = 300;

// The entry: timestamp, action, devices (identity, computer_name,
// student_name, address of each), result, details (cut).
lan_protocol::Object audit_entry(const LocalTime& now, LogAction action, std::span<const DeviceRecord> devices,
                                 std::string_view result, std::string_view details);

// The entry as one line of the file, `line_end` included.
std::string audit_line(const lan_protocol::Object& entry, std::string_view line_end);

// Bounds of reading the log's tail, so that opening the history window costs
// a few milliseconds and megabytes whatever the file holds (a 300 MB line
// cost seconds and a gigabyte). A real entry is far below either: details
// are cut to 1,000 code points, and even 1,000 computers in one entry make
// some 300 KB.
struct TailLimits {
  // A longer line is skipped as a bad line; its bytes are never held.
  std::size_t max_line_bytes = 1024 * 1024;
  // No more than this is read back from the end: the line that is not
  // wholly within it is skipped as a bad line, and older lines are not
  // reached.
  std::size_t max_tail_bytes = 8 * 1024 * 1024;
  // Bytes read at a time.
  std::size_t block_bytes = 64 * 1024;
};

// Lines oldest first; nothing in place of a line skipped unread.
using LogLines = std::vector<std::optional<std::string>>;

// The last `count` lines of the file, oldest first. Lines end at LF only (a
// CR just before the LF is dropped); a final line without LF counts. Reads
// backwards in blocks from the end, so the cost follows `count` and the
// limits, not the file's length. Nothing when the file can't be opened or
// read.
std::optional<LogLines> read_last_lines(const std::filesystem::path& path, std::size_t count,
                                        const TailLimits& limits = {});
// The same over a log's content in memory.
LogLines last_lines_of(std::string_view content, std::size_t count, const TailLimits& limits = {});

// The entries of `lines`, newest first; lines skipped unread and lines that
// are not UTF-8, not JSON or not an object are left out.
std::vector<lan_protocol::Object> audit_entries_of(const LogLines& lines);

// The entries of the last max(limit, 1) lines, newest first; lines that are
// not UTF-8, not JSON or not an object, or beyond the limits, are skipped
// but use up their place. An empty list when the file is missing or
// unreadable.
std::vector<lan_protocol::Object> read_audit_entries(const std::filesystem::path& path, std::int64_t limit,
                                                     const TailLimits& limits = {});

}  // namespace deskmora
