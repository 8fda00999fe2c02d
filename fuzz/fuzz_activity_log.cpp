// libFuzzer harness for the activity log's line reader: the first four bytes
// choose how many lines are asked for and the reader's bounds (small, so
// they are crossed often), the rest is the log's content.
//
// Properties checked beyond "no crash, no sanitizer report": the backward
// block reader gives exactly the lines a plain forward split gives, with
// the lines beyond the bounds as nothing, wherever the block edges fall.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/storage/activity_log.h"
#include "console/storage/audit_row.h"
#include "support/log_tail_model.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_activity_log: %s\n", what);
  std::abort();
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t count = 1 + data[0] % 32;
  deskmora::TailLimits limits;
  limits.max_line_bytes = data[1] % 64;
  limits.block_bytes = 1 + data[2] % 16;
  limits.max_tail_bytes = data[3] == 255 ? SIZE_MAX : std::size_t{data[3]} * 4;
  const std::string_view content(reinterpret_cast<const char*>(data) + 4, size - 4);

  const deskmora::LogLines lines = deskmora::last_lines_of(content, count, limits);
  if (lines.size() > count) fail("more lines than asked for");
  if (lines != deskmora::testing::forward_split(content, count, limits)) fail("the backward reader and a forward split disagree");
  const auto entries = deskmora::audit_entries_of(lines);
  if (entries.size() > lines.size()) fail("more entries than lines");
  // Whatever an entry holds, the history reads a row from it.
  for (const auto& entry : entries) static_cast<void>(deskmora::audit_row_of(entry));

  // With the real bounds, the same lines as a forward split too.
  const deskmora::LogLines real = deskmora::last_lines_of(content, count);
  if (real != deskmora::testing::forward_split(content, count, deskmora::TailLimits{})) fail("disagreement with the real bounds");
  return 0;
}
