#include "console/ui/text_fit.h"

#include <unicode/brkiter.h>
#include <unicode/utf8.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace deskmora::ui {
namespace {

enum class Breaks { grapheme, line };

// The boundaries of one kind, as byte offsets. ICU reads the UTF-8 in place
// (UText), so its indexes are already byte offsets.
std::vector<std::size_t> boundaries(std::string_view utf8, Breaks kind) {
  UErrorCode status = U_ZERO_ERROR;
  // One iterator of each kind per thread: making one loads its rules.
  thread_local std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  thread_local std::unique_ptr<icu::BreakIterator> line_breaks(
      icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  icu::BreakIterator* iterator = kind == Breaks::grapheme ? characters.get() : line_breaks.get();

  std::vector<std::size_t> result{0};
  if (utf8.empty()) return result;
  UText text = UTEXT_INITIALIZER;
  status = U_ZERO_ERROR;
  utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  if (iterator != nullptr && U_SUCCESS(status)) {
    iterator->setText(&text, status);
    if (U_SUCCESS(status)) {
      for (int32_t at = iterator->next(); at != icu::BreakIterator::DONE; at = iterator->next()) {
        result.push_back(static_cast<std::size_t>(at));
      }
    }
  }
  utext_close(&text);
  if (result.back() != utf8.size()) {
    // ICU could not read it: every byte stands alone, which cuts nothing
    // that could have been drawn as one.
    result.clear();
    for (std::size_t at = 0; at <= utf8.size(); ++at) result.push_back(at);
  }
  return result;
}

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The largest boundary of `candidates` in (from, to] for which `fits` holds,
// or `from` when none does. `fits` must hold for a prefix of the candidates
// and fail for the rest, as a growing text's width does.
template <typename Fits>
std::size_t longest_fitting(const std::vector<std::size_t>& candidates, std::size_t from, Fits fits) {
  auto first = std::upper_bound(candidates.begin(), candidates.end(), from);
  auto last = candidates.end();
  // Binary search for the first candidate that does not fit.
  while (first < last) {
    auto middle = first + (last - first) / 2;
    if (fits(*middle)) {
      first = middle + 1;
    } else {
      last = middle;
    }
  }
  auto found = std::upper_bound(candidates.begin(), candidates.end(), from);
  return first == found ? from : *(first - 1);
}

// The byte offsets just after each `separator` in `text` (where the next
// part begins) and the text's end: the places a line may end between parts.
std::vector<std::size_t> part_ends(std::string_view text, std::string_view separator) {
  std::vector<std::size_t> result;
  if (!separator.empty()) {
    for (std::size_t at = text.find(separator); at != std::string_view::npos;
         at = text.find(separator, at + separator.size())) {
      result.push_back(at + separator.size());
    }
  }
  if (result.empty() || result.back() != text.size()) result.push_back(text.size());
  return result;
}

}  // namespace

std::vector<std::size_t> grapheme_boundaries(std::string_view utf8) { return boundaries(utf8, Breaks::grapheme); }

FittedText fit_text(std::string_view utf8, int width, int lines, const MeasureText& measure,
                    std::string_view part_separator) {
  std::string clean(utf8);
  for (char& byte : clean) {
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) byte = ' ';
  }
  lines = std::max(lines, 1);
  FittedText fitted;
  if (measure(clean) <= width) {
    fitted.text = std::move(clean);
    return fitted;
  }

  const std::vector<std::size_t> clusters = grapheme_boundaries(clean);
  const std::vector<std::size_t> line_breaks = lines > 1 ? boundaries(clean, Breaks::line) : std::vector<std::size_t>{};
  const std::string_view text = clean;
  const std::vector<std::size_t> between_parts =
      lines > 1 && !part_separator.empty() ? part_ends(text, part_separator) : std::vector<std::size_t>{};
  std::size_t start = 0;
  for (int line = 0; line < lines; ++line) {
    if (line > 0) {
      fitted.text += '\n';
      while (start < text.size() && text[start] == ' ') ++start;
    }
    const std::string_view rest = text.substr(start);
    if (measure(rest) <= width) {
      fitted.text += rest;
      return fitted;
    }
    if (line + 1 == lines) {
      const std::size_t end = longest_fitting(clusters, start, [&](std::size_t at) {
        std::string candidate(trim_right(text.substr(start, at - start)));
        candidate += ELLIPSIS;
        return measure(candidate) <= width;
      });
      fitted.text += trim_right(text.substr(start, end - start));
      fitted.text += ELLIPSIS;
      fitted.cut = true;
      return fitted;
    }
    // As many whole parts as fit, the separator that ends them included.
    std::size_t end = longest_fitting(between_parts, start, [&](std::size_t at) {
      return measure(trim_right(text.substr(start, at - start))) <= width;
    });
    if (end > start) {
      fitted.text += trim_right(text.substr(start, end - start));
      start = end;
      continue;
    }
    end = longest_fitting(clusters, start, [&](std::size_t at) { return measure(text.substr(start, at - start)) <= width; });
    // A line keeps at least one cluster, or the text would never end.
    if (end == start) end = *std::upper_bound(clusters.begin(), clusters.end(), start);
    // Back to the last place a line may end, when there is one on this line.
    auto word_end = std::upper_bound(line_breaks.begin(), line_breaks.end(), end);
    if (word_end != line_breaks.begin() && *(word_end - 1) > start) end = *(word_end - 1);
    fitted.text += trim_right(text.substr(start, end - start));
    start = end;
  }
  return fitted;
}

namespace {

// The byte offset after the first `count` code points (all of them when
// there are fewer); a byte that starts no well-formed sequence counts as one.
std::size_t code_points_end(std::string_view utf8, std::size_t count) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX));
  int32_t at = 0;
  for (std::size_t n = 0; n < count && at < length; ++n) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    (void)c;
  }
  return static_cast<std::size_t>(at);
}

}  // namespace

std::string cut_text(std::string_view utf8, std::size_t max_code_points) {
  // One code point past the bound tells whether anything must go; cluster
  // boundaries before the end of this head are the same as in the whole
  // text, since a boundary depends only on what precedes it and the code
  // point that follows.
  std::string head(utf8.substr(0, code_points_end(utf8, max_code_points + 1)));
  for (char& byte : head) {
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f) byte = ' ';
  }
  const std::size_t bound = code_points_end(head, max_code_points);
  if (bound == head.size()) return head;
  if (max_code_points == 0) return {};
  // Room for the "…".
  const std::size_t keep = code_points_end(head, max_code_points - 1);
  const std::vector<std::size_t> clusters = grapheme_boundaries(head);
  const auto after = std::upper_bound(clusters.begin(), clusters.end(), keep);
  const std::size_t end = *(after - 1);  // clusters start with 0
  std::string cut(trim_right(std::string_view(head).substr(0, end)));
  cut += ELLIPSIS;
  return cut;
}

MeasureText tk_measure(Interp& interp, TclObj font) {
  return [&interp, font = std::move(font)](std::string_view utf8) {
    const std::string width = interp.call({"font", "measure", font, from_utf8(utf8)}).str();
    try {
      return std::stoi(width);
    } catch (const std::exception&) {
      throw TclError("font measure: not a width: " + width);
    }
  };
}

}  // namespace deskmora::ui
