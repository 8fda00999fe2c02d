// The activity log's newest lines as a plain forward split finds them: the
// model that the backward, block-wise reader (tail_lines) must agree with in
// the tests and the fuzzer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/storage/activity_log.h"

namespace deskmora::testing {

// Split forwards at LF (a CR before it dropped), the last `count` lines,
// oldest first; a line longer than the line bound is nothing, and so is the
// newest line not wholly within the tail bound, with nothing older after it.
inline LogLines forward_split(std::string_view content, std::size_t count, const TailLimits& limits) {
  struct Line {
    std::size_t start;
    std::string_view raw;
    bool terminated;
  };
  std::vector<Line> all;
  std::size_t pos = 0;
  while (pos < content.size()) {
    const std::size_t feed = content.find('\n', pos);
    if (feed == std::string_view::npos) {
      all.push_back({pos, content.substr(pos), false});
      break;
    }
    all.push_back({pos, content.substr(pos, feed - pos), true});
    pos = feed + 1;
  }
  const std::size_t floor = content.size() > limits.max_tail_bytes ? content.size() - limits.max_tail_bytes : 0;
  LogLines newest_first;
  for (std::size_t i = all.size(); i-- > 0 && newest_first.size() < count;) {
    const Line& line = all[i];
    if (floor > 0 && line.start <= floor) {
      newest_first.emplace_back(std::nullopt);
      break;
    }
    if (line.raw.size() > limits.max_line_bytes) {
      newest_first.emplace_back(std::nullopt);
      continue;
    }
    std::string text(line.raw);
    if (line.terminated && !text.empty() && text.back() == '\r') text.pop_back();
    newest_first.emplace_back(std::move(text));
  }
  return LogLines(newest_first.rbegin(), newest_first.rend());
}

}  // namespace deskmora::testing
