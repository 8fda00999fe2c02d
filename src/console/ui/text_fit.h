// Fitting a text into a label of fixed width and a fixed number of lines:
// what does not fit is cut between grapheme clusters (a Thai consonant keeps
// its vowel and tone marks) and "…" ends the last line, so no line is ever
// drawn half outside its box.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/ui/interp.h"

namespace deskmora::ui {

inline constexpr std::string_view ELLIPSIS = "…";

// The pixel width of a piece of one-line text in some font.
using MeasureText = std::function<int(std::string_view utf8)>;

// Byte offsets in `utf8` of its extended grapheme-cluster boundaries (ICU's
// character break iterator), from 0 to utf8.size() inclusive. Bytes that are
// not UTF-8 each count as a cluster of their own.
std::vector<std::size_t> grapheme_boundaries(std::string_view utf8);

struct FittedText {
  std::string text;  // the lines to show, joined by "\n"
  bool cut = false;  // some of the text had to go
};

// `utf8` as it fits in `lines` lines (at least 1) of `width` px each by
// `measure`. Line breaks, tabs and other control characters read as spaces.
// Lines before the last break where the line-break rules allow (between
// words; Thai words by ICU's dictionary), else between grapheme clusters;
// the last line takes as much of the rest as fits with "…" after it. A text
// that fits comes back unchanged (apart from the control characters). When
// not even the first cluster fits beside "…", the line is "…" alone.
//
// A text made of parts joined by `part_separator` (such as " • ") breaks
// lines only after a separator, so each part stays whole: a line holds as
// many whole parts as fit, the separator ending it (a line that ends in "•"
// reads as going on, and the next starts with a part rather than with what
// would look like a list's bullet). Only a part wider than a whole line is
// broken inside, by the rules above. The last line is cut as above.
FittedText fit_text(std::string_view utf8, int width, int lines, const MeasureText& measure,
                    std::string_view part_separator = {});

// `utf8` as one line of at most `max_code_points` code points ("…" counted
// among them): line breaks, tabs and other control characters read as
// spaces, and a longer text is cut between grapheme clusters with "…" after
// it. Only the first max_code_points + 1 code points are looked at, so a
// text of a million costs what a short one does.
std::string cut_text(std::string_view utf8, std::size_t max_code_points);

// Tk's own measure (`font measure`) of text in `font`, a font description
// such as ui::font() makes. Throws TclError for a font Tk cannot make.
MeasureText tk_measure(Interp& interp, TclObj font);

}  // namespace deskmora::ui
