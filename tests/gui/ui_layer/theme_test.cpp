// The console's look: the face that stands in for Segoe UI where it is not
// installed, and the read-only lists in the dark palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/ui/theme.h"
#include "support/gui_harness.h"
#include "support/widget_pixels.h"

namespace deskmora::testing {
namespace {

struct LatinRow {
  const char* description;
  std::vector<std::string> installed;
  const char* family;
  int percent;
};

void PrintTo(const LatinRow& row, std::ostream* out) { *out << row.description; }

class LatinFaceChoice : public ::testing::TestWithParam<LatinRow> {};

TEST_P(LatinFaceChoice, TakesTheFirstInstalledStandIn) {
  const LatinRow& row = GetParam();
  const ui::LatinFace face = ui::choose_latin_face(row.installed);
  EXPECT_EQ(face.family, row.family);
  EXPECT_EQ(face.percent, row.percent);
}

const LatinRow LATIN_ROWS[] = {
    {"segoe_installed", {"DejaVu Sans", "Segoe UI", "Noto Sans"}, "Segoe UI", 100},
    {"case_does_not_matter", {"segoe ui"}, "Segoe UI", 100},
    {"noto_before_dejavu", {"DejaVu Sans", "Noto Sans"}, "Noto Sans", 93},
    {"liberation", {"Liberation Sans", "DejaVu Sans"}, "Liberation Sans", 96},
    // Tk lists DejaVu's condensed face under "DejaVu Sans".
    {"dejavu_only", {"DejaVu Sans", "Laksaman"}, "DejaVu Sans Condensed", 92},
    {"nothing_known", {"Laksaman"}, "Segoe UI", 100},
    {"no_fonts", {}, "Segoe UI", 100},
};

INSTANTIATE_TEST_SUITE_P(Table, LatinFaceChoice, ::testing::ValuesIn(LATIN_ROWS),
                         [](const ::testing::TestParamInfo<LatinRow>& row_info) {
                           return std::string(row_info.param.description);
                         });

TEST(Theme, LatinTextsAndReadOnlyListsFollowTheConsolesLook) {
  std::unique_ptr<ui::Interp> interp = make_tk_interp();
  ui::apply_theme(*interp);
  std::vector<std::string> installed;
  ui::TclObj families = interp->call({"font", "families"});
  Tcl_Obj** items = nullptr;
  int count = 0;
  ASSERT_EQ(Tcl_ListObjGetElements(nullptr, families.get(), &count, &items), TCL_OK);
  for (int i = 0; i < count; ++i) installed.push_back(ui::to_utf8(items[i]));
  const ui::LatinFace face = ui::choose_latin_face(installed);
  // Every Latin font the windows ask for is the stand-in, at its size.
  const ui::TclObj version = ui::font(FONT_LATIN, 10);
  EXPECT_EQ(tcl(*interp, {"lindex", version, 0}), std::string(face.family));
  EXPECT_EQ(tcl(*interp, {"lindex", version, 1}), std::to_string((10 * face.percent + 50) / 100));
  EXPECT_EQ(ui::font(FONT_THAI, 14, true).str(), "{TH SarabunPSK} 14 bold");
  // This machine has DejaVu Sans but not Segoe UI (the tests' fonts).
  if (std::find(installed.begin(), installed.end(), "Segoe UI") == installed.end()) {
    EXPECT_NE(face.family, "Segoe UI");
  }

  // A read-only list: dark field, light text, no blue selection on its
  // value; its drop-down list dark too.
  EXPECT_EQ(tcl(*interp, {"ttk::style", "lookup", "TCombobox", "-fieldbackground", "readonly"}), FIELD);
  EXPECT_EQ(tcl(*interp, {"ttk::style", "lookup", "TCombobox", "-foreground", "readonly"}), TEXT);
  EXPECT_EQ(tcl(*interp, {"ttk::style", "lookup", "TCombobox", "-selectbackground", "readonly focus"}), FIELD);
  EXPECT_EQ(tcl(*interp, {"ttk::style", "lookup", "TCombobox", "-selectforeground", "readonly focus"}), TEXT);
  ui::Widget root = ui::Widget::root(*interp);
  ui::Widget list = ui::Widget::create("ttk::combobox", root, "list",
                                       {{"-values", ui::TclObj::list({2, 3, 4})}, {"-state", "readonly"}});
  const std::string popdown = tcl(*interp, {"ttk::combobox::PopdownWindow", list.path()});
  const std::string listbox = popdown + ".f.l";
  EXPECT_EQ(tcl(*interp, {listbox, "cget", "-background"}), FIELD);
  EXPECT_EQ(tcl(*interp, {listbox, "cget", "-foreground"}), TEXT);
  EXPECT_EQ(tcl(*interp, {listbox, "cget", "-selectbackground"}), BLUE);
  root.destroy();
}

// Whatever theme the system starts Tk in (Windows: "vista", which paints a
// list's field white over any -fieldbackground), the console's own theme
// draws the lists, and their field in the palette.
class ThemeOverSystemTheme : public ::testing::TestWithParam<const char*> {};

TEST_P(ThemeOverSystemTheme, ListFieldsAreDrawnInThePalette) {
  std::unique_ptr<ui::Interp> interp = make_tk_interp();
  interp->call({"ttk::style", "theme", "use", GetParam()});
  ui::apply_theme(*interp);
  EXPECT_EQ(tcl(*interp, {"ttk::style", "theme", "use"}), ui::TTK_THEME);
  EXPECT_EQ(tcl(*interp, {"ttk::style", "lookup", "TCombobox", "-fieldbackground", "readonly"}), FIELD);

  ui::Widget root = ui::Widget::root(*interp);
  ui::Widget list = ui::Widget::create("ttk::combobox", root, "list",
                                       {{"-values", ui::TclObj::list({2, 3, 4})}, {"-state", "readonly"},
                                        {"-width", 12}});
  list.pack({});
  list.interp().call({list.path(), "set", ""});
  TempDir dir;
  const PixelRows pixels = widget_pixels(list, dir.root());
  ASSERT_FALSE(pixels.empty());
  // The empty field left of the arrow, at mid-height.
  const std::vector<std::uint32_t>& middle = pixels[pixels.size() / 2];
  const std::uint32_t field = static_cast<std::uint32_t>(std::stoul(std::string(FIELD).substr(1), nullptr, 16));
  EXPECT_EQ(middle[middle.size() / 4], field);
  root.destroy();
}

// The themes Tk offers on X11, where the test runs: each may be the one the
// system gave.
INSTANTIATE_TEST_SUITE_P(Themes, ThemeOverSystemTheme, ::testing::Values("default", "clam", "alt", "classic"));

}  // namespace
}  // namespace deskmora::testing
