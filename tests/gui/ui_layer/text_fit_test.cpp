// Cutting label texts to their box: grapheme clusters stay whole (a Thai
// consonant keeps its upper and lower vowels, tone marks and sara am), "…"
// ends a cut line, and the result fits the width by the measure it is given;
// then the same on Tk's real fonts, where a fitted one-line label draws
// exactly what an unbounded label of the same text draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/ui/fitted_label.h"
#include "console/ui/text_fit.h"
#include "console/ui/theme.h"
#include "console/ui/tooltip.h"
#include "console/ui/widget.h"
#include "support/gui_harness.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/widget_pixels.h"

namespace deskmora::testing {
namespace {

// Every code point is 10 px wide except the Thai marks that sit on or under
// their consonant, which take 3 (Tk measures code point by code point, and
// some faces give the marks a small advance): so a cut by width alone could
// fall between a consonant and its marks.
int mark_aware_width(std::string_view utf8) {
  int width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view code_point = utf8.substr(i, length);
    // U+0E31, U+0E34..U+0E3A, U+0E47..U+0E4E: above or below the consonant.
    bool mark = false;
    if (length == 3 && code_point[0] == '\xE0' && code_point[1] == '\xB8') {
      const auto last = static_cast<unsigned char>(code_point[2]);
      mark = last == 0xB1 || (last >= 0xB4 && last <= 0xBA);
    } else if (length == 3 && code_point[0] == '\xE0' && code_point[1] == '\xB9') {
      const auto last = static_cast<unsigned char>(code_point[2]);
      mark = last >= 0x87 && last <= 0x8E;
    }
    width += mark ? 3 : 10;
    i += length;
  }
  return width;
}

struct BoundaryRow {
  const char* description;
  const char* text;
  std::vector<std::string> clusters;
};

void PrintTo(const BoundaryRow& row, std::ostream* out) { *out << row.description; }

class GraphemeBoundaries : public ::testing::TestWithParam<BoundaryRow> {};

TEST_P(GraphemeBoundaries, KeepEachConsonantWithItsMarks) {
  const BoundaryRow& row = GetParam();
  const std::string text = row.text;
  std::vector<std::string> clusters;
  const std::vector<std::size_t> bounds = ui::grapheme_boundaries(text);
  ASSERT_FALSE(bounds.empty());
  EXPECT_EQ(bounds.front(), 0u);
  EXPECT_EQ(bounds.back(), text.size());
  for (std::size_t i = 1; i < bounds.size(); ++i) clusters.push_back(text.substr(bounds[i - 1], bounds[i] - bounds[i - 1]));
  EXPECT_EQ(clusters, row.clusters);
}

const BoundaryRow BOUNDARY_ROWS[] = {
    {"empty", "", {}},
    {"latin", "PC1", {"P", "C", "1"}},
    // ปรียา: ร with sara ii above, then ย, า.
    {"upper_vowel", "ปรี", {"ป", "รี"}},
    // ศรี + สุ: a lower vowel stays with its consonant.
    {"lower_vowel", "สุวรรณ", {"สุ", "ว", "ร", "ร", "ณ"}},
    // ชั่ว: mai han-akat and mai ek stack on ช.
    {"vowel_and_tone_mark", "ชั่ว", {"ชั่", "ว"}},
    // น้ำ: the tone mark and sara am (a spacing mark) stay with น.
    {"sara_am", "น้ำ", {"น้ำ"}},
    {"combining_latin", "e\xCC\x81x", {"e\xCC\x81", "x"}},
    {"not_utf8", "a\xFF" "b", {"a", "\xFF", "b"}},
};

INSTANTIATE_TEST_SUITE_P(Table, GraphemeBoundaries, ::testing::ValuesIn(BOUNDARY_ROWS),
                         [](const ::testing::TestParamInfo<BoundaryRow>& row_info) { return std::string(row_info.param.description); });

struct FitRow {
  const char* description;
  const char* text;
  int width;
  int lines;
  const char* expected;
  bool cut;
};

void PrintTo(const FitRow& row, std::ostream* out) { *out << row.description; }

// Every line of `fitted` fits `width` (unless even "…" alone is wider than
// the box), there are at most `lines` of them, and a cut ends in "…".
void expect_fits_its_box(const ui::FittedText& fitted, int width, int lines) {
  std::string_view rest = fitted.text;
  int shown_lines = 0;
  while (true) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line != ui::ELLIPSIS) {
      EXPECT_LE(mark_aware_width(line), width) << line;
    }
    ++shown_lines;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  EXPECT_LE(shown_lines, std::max(lines, 1));
  if (fitted.cut) {
    EXPECT_TRUE(fitted.text.ends_with(ui::ELLIPSIS));
  }
}

class FitText : public ::testing::TestWithParam<FitRow> {};

TEST_P(FitText, CutsBetweenClustersAndFitsTheWidth) {
  const FitRow& row = GetParam();
  const ui::FittedText fitted = ui::fit_text(row.text, row.width, row.lines, mark_aware_width);
  EXPECT_EQ(fitted.text, row.expected);
  EXPECT_EQ(fitted.cut, row.cut);
  expect_fits_its_box(fitted, row.width, row.lines);
}

// Widths by the measure above: "…" 10, a consonant 10, a mark 3.
const FitRow FIT_ROWS[] = {
    {"fits_unchanged", "LAB-PC10", 100, 1, "LAB-PC10", false},
    {"exactly_fits", "LAB-PC10", 80, 1, "LAB-PC10", false},
    {"latin_cut", "LAB-PC10", 70, 1, "LAB-PC…", true},
    {"control_characters_read_as_spaces", "a\nb\tc", 50, 1, "a b c", false},
    // Room for ร (80 px) but not for its sara ii (83): ร goes with it.
    {"upper_vowel_at_cut", "ด.ญ. ปรียาภรณ์", 82, 1, "ด.ญ. ป…", true},
    {"upper_vowel_before_cut", "ด.ญ. ปรียาภรณ์", 93, 1, "ด.ญ. ปรีย…", true},
    // The space before the cut goes too.
    {"trailing_space_dropped", "ด.ญ. ปรียาภรณ์ ศรีสุวรรณวิเชียรโชติกุล", 150, 1, "ด.ญ. ปรียาภรณ์…", true},
    {"lower_vowel_at_cut", "ศรีสุวรรณ", 45, 1, "ศรี…", true},
    {"lower_vowel_before_cut", "ศรีสุวรรณ", 46, 1, "ศรีสุ…", true},
    // ชั่: mai han-akat and mai ek stay on ช.
    {"vowel_and_tone_mark_at_cut", "ผู้ชั่วโมง", 38, 1, "ผู้…", true},
    {"vowel_and_tone_mark_before_cut", "ผู้ชั่วโมง", 42, 1, "ผู้ชั่…", true},
    {"sara_am_at_cut", "ผีน้ำตาล", 40, 1, "ผี…", true},
    {"sara_am_before_cut", "ผีน้ำตาล", 46, 1, "ผีน้ำ…", true},
    {"long_address", "LAB-PC10 • 192.168.100.123 • ห้องคอมพิวเตอร์ 1", 200, 1, "LAB-PC10 • 192.168.…", true},
    {"only_ellipsis_fits", "ปรียา", 10, 1, "…", true},
    {"narrower_than_ellipsis", "ปรียา", 5, 1, "…", true},
    // Two lines: the first ends where a line may end (between words, Thai
    // words too), the second takes the rest.
    {"two_lines_at_a_space", "LAB-PC10 • 192.168.100.123 • ห้องคอมพิวเตอร์ 1", 300, 2,
     "LAB-PC10 • 192.168.100.123 •\nห้องคอมพิวเตอร์ 1", false},
    {"two_lines_cut_on_the_second", "LAB-PC10 • 192.168.100.123 • ห้องคอมพิวเตอร์ 1", 200, 2,
     "LAB-PC10 •\n192.168.100.123 •…", true},
    {"two_lines_thai", "ด.ญ. ปรียาภรณ์ ศรีสุวรรณวิเชียรโชติกุล", 150, 2, "ด.ญ. ปรียาภรณ์\nศรีสุวรรณวิเชียร…", true},
    {"two_lines_fit_on_one", "LAB-PC10", 100, 2, "LAB-PC10", false},
};

INSTANTIATE_TEST_SUITE_P(Table, FitText, ::testing::ValuesIn(FIT_ROWS),
                         [](const ::testing::TestParamInfo<FitRow>& row_info) { return std::string(row_info.param.description); });

// --- a text of parts joined by " • ", such as a card's meta and status lines

struct PartsRow {
  const char* description;
  const char* text;
  int width;
  int lines;
  const char* expected;
  bool cut;
};

void PrintTo(const PartsRow& row, std::ostream* out) { *out << row.description; }

class FitParts : public ::testing::TestWithParam<PartsRow> {};

TEST_P(FitParts, BreaksOnlyBetweenPartsWhereTheyFit) {
  const PartsRow& row = GetParam();
  const ui::FittedText fitted = ui::fit_text(row.text, row.width, row.lines, mark_aware_width, " • ");
  EXPECT_EQ(fitted.text, row.expected);
  EXPECT_EQ(fitted.cut, row.cut);
  expect_fits_its_box(fitted, row.width, row.lines);
}

// Widths by the same measure: "LAB-PC01 • 127.0.10.1 •" 230,
// "ห้องคอมพิวเตอร์ 1" 149, the whole meta line 389; "● ออนไลน์ •" 103,
// "กำลังใช้งาน • 2 จอ •" 186, "กำลังช่วยเหลือ" 119.
const PartsRow PARTS_ROWS[] = {
    {"fits_on_one_line_unchanged", "LAB-PC01 • 127.0.10.1", 300, 2, "LAB-PC01 • 127.0.10.1", false},
    // Room for "… • ห้องคอมพิวเตอร์ " (379) but not its "1": the room goes
    // down whole rather than leaving its number alone on the second line.
    {"room_number_stays_with_the_room", "LAB-PC01 • 127.0.10.1 • ห้องคอมพิวเตอร์ 1", 380, 2,
     "LAB-PC01 • 127.0.10.1 •\nห้องคอมพิวเตอร์ 1", false},
    // Room for "… • ห้อง" (273): a Thai word is not split from its noun.
    {"thai_word_stays_with_its_noun", "LAB-PC01 • 127.0.10.1 • ห้องคอมพิวเตอร์ 1", 280, 2,
     "LAB-PC01 • 127.0.10.1 •\nห้องคอมพิวเตอร์ 1", false},
    // The separator ends the line; the next begins with a part.
    {"thai_parts_separator_ends_the_line", "● ออนไลน์ • กำลังใช้งาน • 2 จอ • กำลังช่วยเหลือ", 300, 2,
     "● ออนไลน์ • กำลังใช้งาน • 2 จอ •\nกำลังช่วยเหลือ", false},
    {"four_parts_on_three_lines", "● ออนไลน์ • กำลังใช้งาน • 2 จอ • กำลังช่วยเหลือ", 200, 3,
     "● ออนไลน์ •\nกำลังใช้งาน • 2 จอ •\nกำลังช่วยเหลือ", false},
    // A room wider than a whole line (308) starts a line of its own and is
    // broken inside where the line-break rules allow (between Thai words).
    {"part_wider_than_a_line", "LAB-PC01 • ห้องคอมพิวเตอร์ชั้นสองอาคารเรียนรวม", 200, 3,
     "LAB-PC01 •\nห้องคอมพิวเตอร์ชั้นสอง\nอาคารเรียนรวม", false},
    // The last line takes what fits of the rest, cut with "…" as ever.
    {"last_line_cut", "● ออนไลน์ • กำลังใช้งาน • 2 จอ • กำลังช่วยเหลือ", 200, 2,
     "● ออนไลน์ •\nกำลังใช้งาน • 2 จอ •…", true},
    // No separator in the text: the line-break rules alone, as without parts.
    {"no_separator_breaks_between_words", "ด.ญ. ปรียาภรณ์ ศรีสุวรรณวิเชียรโชติกุล", 150, 2,
     "ด.ญ. ปรียาภรณ์\nศรีสุวรรณวิเชียร…", true},
    // One line: the parts change nothing.
    {"one_line_cut_as_ever", "LAB-PC10 • 192.168.100.123 • ห้องคอมพิวเตอร์ 1", 200, 1, "LAB-PC10 • 192.168.…", true},
};

INSTANTIATE_TEST_SUITE_P(Table, FitParts, ::testing::ValuesIn(PARTS_ROWS),
                         [](const ::testing::TestParamInfo<PartsRow>& row_info) { return std::string(row_info.param.description); });

// --- cutting to a number of code points

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

struct CutRow {
  const char* description;
  std::string text;
  std::size_t max_code_points;
  std::string expected;
};

void PrintTo(const CutRow& row, std::ostream* out) { *out << row.description; }

class CutText : public ::testing::TestWithParam<CutRow> {};

TEST_P(CutText, KeepsClustersWholeAndEndsACutWithAnEllipsis) {
  const CutRow& row = GetParam();
  const std::string cut = ui::cut_text(row.text, row.max_code_points);
  EXPECT_EQ(cut, row.expected);
  // Never more code points than the bound, "…" included.
  std::size_t code_points = 0;
  for (const char byte : cut) code_points += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  EXPECT_LE(code_points, row.max_code_points);
}

// "กี่" is three code points (ก, sara ii, mai ek), one cluster.
const CutRow CUT_ROWS[] = {
    {"short_text_unchanged", "สวัสดี PC-1", 200, "สวัสดี PC-1"},
    {"exactly_the_bound_unchanged", repeated("x", 200), 200, repeated("x", 200)},
    {"one_past_the_bound_is_cut", repeated("x", 201), 200, repeated("x", 199) + "…"},
    {"a_million_is_cut_alike", repeated("x", 1000000), 200, repeated("x", 199) + "…"},
    {"line_breaks_and_tabs_read_as_spaces", "a\nb\tc\r\nd", 200, "a b c  d"},
    {"line_breaks_past_the_bound_make_no_lines", repeated("\n", 300000), 10, "…"},
    {"a_cluster_is_never_split", repeated("กี่", 10), 8, "กี่กี่…"},
    {"the_cut_falls_before_the_cluster_that_does_not_fit", "ab" + repeated("กี่", 3), 6, "abกี่…"},
    {"spaces_before_the_ellipsis_go", "abc" + repeated(" ", 10) + "def", 8, "abc…"},
    {"emoji_with_joiners_stay_whole", repeated("👩‍💻", 5), 6, "👩‍💻…"},
};

INSTANTIATE_TEST_SUITE_P(Table, CutText, ::testing::ValuesIn(CUT_ROWS),
                         [](const auto& param_info) { return std::string(param_info.param.description); });

class FittedLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    interp = make_tk_interp();
    root = ui::Widget::root(*interp);
    ui::apply_theme(*interp);
    interp->call({"wm", "geometry", ".", "900x400+0+0"});
  }
  void TearDown() override {
    root.destroy();
    interp.reset();
  }
  // Geometry and drawing done.
  void draw_now() {
    interp->call({"update"});
    interp->call({"update", "idletasks"});
  }
  std::unique_ptr<ui::Interp> interp;
  ui::Widget root;
  TempDir dir;
};

struct RealFontRow {
  const char* description;
  const char* text;
  int points;
  int width;
};

// The card's name and meta lines at the sizes of their narrowest and widest
// layouts, on the Thai face the console ships with.
TEST_F(FittedLabelTest, AOneLineLabelShowsItsWholeLineOnRealFonts) {
  const RealFontRow rows[] = {
      {"long name, small card", "ด.ญ. ปรียาภรณ์ ศรีสุวรรณวิเชียรโชติกุล", 11, 80},
      {"long name, card of 5 per row", "ด.ญ. ปรียาภรณ์ ศรีสุวรรณวิเชียรโชติกุล", 18, 206},
      {"long name, wide card", "ด.ญ. ปรียาภรณ์ ศรีสุวรรณวิเชียรโชติกุล", 23, 260},
      {"long address", "LAB-PC10 • 192.168.100.123 • ห้องคอมพิวเตอร์ 1", 12, 206},
      {"tone marks and sara am at the cut", "น้ำผึ้ง ชั่วโมงที่ปี่ใหญ่ ผู้ใหญ่บ้านน้ำใจดี", 15, 150},
  };
  ui::Widget box = ui::Widget::create("frame", root, "box", {{"-bg", "#132840"}});
  box.pack({{"-fill", "both"}, {"-expand", 1}});
  for (const RealFontRow& row : rows) {
    SCOPED_TRACE(row.description);
    const ui::TclObj font = ui::font(FONT_THAI, row.points, true);
    ui::StringVar text(*interp, row.text);
    const ui::Options look = {{"-bg", "#132840"}, {"-fg", "#f8fafc"}, {"-anchor", "w"}, {"-justify", "left"},
                              {"-borderwidth", 0},  {"-padx", 0},         {"-pady", 0}};
    ui::Widget fixed = ui::Widget::create("label", box, "fixed", look);
    ui::FittedLabel fitted(*interp, fixed, text);
    fitted.set_box(font, row.width, 1);
    fixed.configure({{"-width", 0}});
    fixed.pack({{"-anchor", "w"}});

    // The fitted text is cut, ends in "…", fits and is drawn on one line.
    EXPECT_TRUE(fitted.cut());
    EXPECT_TRUE(fitted.shown().ends_with(ui::ELLIPSIS));
    EXPECT_EQ(fitted.shown().find('\n'), std::string::npos);
    EXPECT_LE(ui::tk_measure(*interp, font)(fitted.shown()), row.width);
    EXPECT_EQ(fitted.tooltip().text(), row.text);
    const int linespace = std::stoi(tcl(*interp, {"font", "metrics", font, "-linespace"}));
    EXPECT_EQ(std::stoi(fixed.winfo("reqheight")), linespace);

    // The same text in a label with no bounds is the reference: no row of
    // the fixed label may differ from it, least of all the rows above the
    // first line's consonants, where the upper vowels and tone marks are.
    ui::Widget free = ui::Widget::create("label", box, "free", look);
    free.configure({{"-font", font}, {"-text", ui::from_utf8(fitted.shown())}});
    free.pack({{"-anchor", "w"}});
    draw_now();
    const auto [fixed_rows, free_rows] = widget_pixel_pair(
        fixed, free, dir.root(), [](const PixelRows& shown, const PixelRows& reference) { return shown == reference; });
    ASSERT_EQ(fixed_rows.size(), free_rows.size());
    ASSERT_FALSE(fixed_rows.empty());
    const std::uint32_t background = fixed_rows[0][0];
    // Ink in the top quarter: the upper marks are drawn there and not cut.
    bool inked_top = false;
    for (std::size_t y = 0; y < fixed_rows.size() / 4 + 1; ++y) {
      for (std::uint32_t pixel : free_rows[y]) inked_top = inked_top || pixel != background;
    }
    EXPECT_TRUE(inked_top);
    for (std::size_t y = 0; y < fixed_rows.size(); ++y) {
      std::size_t differing = 0;
      for (std::size_t x = 0; x < fixed_rows[y].size() && x < free_rows[y].size(); ++x) {
        differing += fixed_rows[y][x] != free_rows[y][x] ? 1 : 0;
      }
      EXPECT_EQ(differing, 0u) << "pixels that differ in row " << y << " of " << fixed_rows.size();
    }

    free.destroy();
    fixed.destroy();
  }
}

TEST_F(FittedLabelTest, ATextThatFitsIsShownWholeWithoutATooltip) {
  ui::StringVar text(*interp, "LAB-PC01");
  ui::Widget label = ui::Widget::create("label", root, "short");
  ui::FittedLabel fitted(*interp, label, text);
  fitted.set_box(ui::font(FONT_THAI, 14, true), 200, 1);
  EXPECT_FALSE(fitted.cut());
  EXPECT_EQ(ui::to_utf8(interp->call({label.path(), "cget", "-text"}).get()), "LAB-PC01");
  EXPECT_EQ(fitted.tooltip().text(), "");
  // A longer text written to the variable is fitted again at once.
  text.set("ด.ญ. ปรียาภรณ์ ศรีสุวรรณวิเชียรโชติกุล ด.ญ. ปรียาภรณ์ ศรีสุวรรณวิเชียรโชติกุล");
  EXPECT_TRUE(fitted.cut());
  EXPECT_EQ(ui::to_utf8(interp->call({label.path(), "cget", "-text"}).get()), fitted.shown());
  EXPECT_EQ(fitted.tooltip().text(), text.get());
  // A box twice as wide on two lines breaks the first between words.
  fitted.set_box(ui::font(FONT_THAI, 14, true), 200, 2);
  EXPECT_NE(fitted.shown().find('\n'), std::string::npos);
  EXPECT_EQ(label.cget("-height"), "2");
}

TEST_F(FittedLabelTest, TheTooltipShowsTheWholeTextWhileThePointerRestsOnTheLabel) {
  ManualTimers timers;
  ui::Widget label = ui::Widget::create("label", root, "hovered", {{"-text", "LAB-PC10 • 192.168.1…"}});
  label.pack();
  interp->call({"update"});
  ui::Tooltip tooltip(*interp, label.path(), timers);
  auto enter = [&] { interp->call({"event", "generate", label.path(), "<Enter>"}); };
  // No text: nothing shows.
  enter();
  timers.advance(std::chrono::milliseconds(ui::Tooltip::DELAY_MS));
  EXPECT_EQ(tooltip.window(), "");

  const std::string whole = "LAB-PC10 • 192.168.100.123 • ห้องคอมพิวเตอร์ 1";
  tooltip.set_text(whole);
  enter();
  timers.advance(std::chrono::milliseconds(ui::Tooltip::DELAY_MS - 1));
  EXPECT_EQ(tooltip.window(), "");  // not before the delay
  timers.advance(std::chrono::milliseconds(1));
  ASSERT_NE(tooltip.window(), "");
  EXPECT_EQ(tcl(*interp, {"winfo", "exists", tooltip.window()}), "1");
  EXPECT_EQ(tcl(*interp, {tooltip.window() + ".text", "cget", "-text"}), whole);
  EXPECT_EQ(tcl(*interp, {"wm", "overrideredirect", tooltip.window()}), "1");
  // Leaving the label takes it away; so does a click.
  const std::string shown = tooltip.window();
  interp->call({"event", "generate", label.path(), "<Leave>"});
  EXPECT_EQ(tooltip.window(), "");
  EXPECT_EQ(tcl(*interp, {"winfo", "exists", shown}), "0");
  enter();
  timers.advance(std::chrono::milliseconds(ui::Tooltip::DELAY_MS));
  ASSERT_NE(tooltip.window(), "");
  interp->call({"event", "generate", label.path(), "<ButtonPress-1>"});
  EXPECT_EQ(tooltip.window(), "");
  // A text that fits again: no tooltip on the next hover.
  tooltip.set_text("");
  enter();
  timers.advance(std::chrono::milliseconds(ui::Tooltip::DELAY_MS));
  EXPECT_EQ(tooltip.window(), "");
}

}  // namespace
}  // namespace deskmora::testing
