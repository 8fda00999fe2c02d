// Keyboard use on real widgets: the focus ring that Tab and Shift+Tab bring
// (drawn in the palette's colour over the widget's edge, nothing moving),
// the pointer taking it away, and the Tab order set for siblings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/ui/keyboard_focus.h"
#include "console/ui/theme.h"
#include "support/gui_harness.h"
#include "support/temp_dir.h"
#include "support/widget_pixels.h"

namespace deskmora::testing {
namespace {

constexpr std::uint32_t RING = 0xfbbf24;

class KeyboardFocusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    interp = make_tk_interp();
    ui::apply_theme(*interp);
    tk({"wm", "withdraw", "."});
    tk({"toplevel", ".w", "-bg", BG});
    tk({"frame", ".w.row", "-bg", PANEL});
    tk({"pack", ".w.row", "-fill", "x", "-padx", 10, "-pady", 10});
    for (const char* name : {"one", "two", "three"}) {
      // Flat, without Tk's own highlight, as the console's buttons are.
      tk({"button", std::string(".w.row.") + name, "-text", name, "-relief", "flat", "-borderwidth", 0,
          "-highlightthickness", 0, "-bg", BLUE, "-fg", TEXT, "-padx", 12, "-pady", 5});
      tk({"pack", std::string(".w.row.") + name, "-side", "left", "-padx", 6});
    }
    tk({"entry", ".w.field", "-highlightthickness", 0, "-relief", "flat"});
    tk({"pack", ".w.field", "-fill", "x", "-padx", 10, "-pady", 10});
    tk({"update"});
    // The display's focus, which a window manager would give.
    tk({"focus", "-force", ".w"});
    tk({"update"});
  }
  void TearDown() override { interp.reset(); }

  std::string tk(std::initializer_list<ui::TclObj> words) { return tcl(*interp, words); }
  std::string ringed() { return ui::focus_ring_target(*interp, ".w"); }
  void key(const char* sequence) {
    tk({"event", "generate", tk({"focus"}).empty() ? std::string(".w") : tk({"focus"}), sequence});
    tk({"update"});
  }
  // The ring's pixels on the four edges of `path`, against its middle.
  int ring_pixels_on(const std::string& path) {
    TempDir scratch;
    const PixelRows shot = widget_pixels(ui::Widget(*interp, ".w"), scratch.root());
    if (shot.empty()) return -1;
    const int x0 = std::stoi(tk({"winfo", "rootx", path})) - std::stoi(tk({"winfo", "rootx", ".w"}));
    const int y0 = std::stoi(tk({"winfo", "rooty", path})) - std::stoi(tk({"winfo", "rooty", ".w"}));
    const int w = std::stoi(tk({"winfo", "width", path})), h = std::stoi(tk({"winfo", "height", path}));
    int count = 0;
    for (int i = 0; i < w; ++i) {
      count += shot[static_cast<std::size_t>(y0)][static_cast<std::size_t>(x0 + i)] == RING;
      count += shot[static_cast<std::size_t>(y0 + h - 1)][static_cast<std::size_t>(x0 + i)] == RING;
    }
    for (int i = 0; i < h; ++i) {
      count += shot[static_cast<std::size_t>(y0 + i)][static_cast<std::size_t>(x0)] == RING;
      count += shot[static_cast<std::size_t>(y0 + i)][static_cast<std::size_t>(x0 + w - 1)] == RING;
    }
    EXPECT_NE(shot[static_cast<std::size_t>(y0 + h / 2)][static_cast<std::size_t>(x0 + w / 2)], RING)
        << "the ring lies on the edge alone";
    return count;
  }

  std::unique_ptr<ui::Interp> interp;
};

TEST_F(KeyboardFocusTest, TabRingsWhatItReachesAndThePointerTakesTheRingAway) {
  const std::string geometry_before = tk({"winfo", "geometry", ".w.row.two"});
  struct Step {
    const char* key;       // nullptr: a pointer press on the field
    const char* ringed;    // "" for none
  };
  const Step steps[] = {
      {"<Tab>", ".w.row.one"},   {"<Tab>", ".w.row.two"}, {"<Tab>", ".w.row.three"},
      {"<Tab>", ".w.field"},     {"<<PrevWindow>>", ".w.row.three"}, {nullptr, ""},
      {"<Tab>", ".w.row.one"},
  };
  EXPECT_EQ(ringed(), "") << "no ring before the keyboard is used";
  for (const Step& step : steps) {
    if (step.key) {
      key(step.key);

    } else {
      tk({"event", "generate", ".w.field", "<ButtonPress-1>", "-x", 3, "-y", 3});
      tk({"event", "generate", ".w.field", "<ButtonRelease-1>", "-x", 3, "-y", 3});
      tk({"update"});
    }
    SCOPED_TRACE(step.key ? step.key : "pointer");
    EXPECT_EQ(ringed(), step.ringed);
    if (*step.ringed) {
      const int w = std::stoi(tk({"winfo", "width", step.ringed})), h = std::stoi(tk({"winfo", "height", step.ringed}));
      // Every pixel of the edge, ring width 2: the outermost line alone counts here.
      EXPECT_EQ(ring_pixels_on(step.ringed), 2 * w + 2 * h);
    }
  }
  EXPECT_EQ(tk({"winfo", "geometry", ".w.row.two"}), geometry_before) << "nothing moves for the ring";
}

// Tk's own traversal follows the order widgets were made in: a row packed
// from the right went right to left, and a widget made late came last.
TEST_F(KeyboardFocusTest, TabGoesAsTheWindowReads) {
  tk({"frame", ".w.right", "-bg", PANEL});
  tk({"pack", ".w.right", "-fill", "x", "-before", ".w.field"});
  for (const char* name : {"c", "b", "a"}) {
    tk({"button", std::string(".w.right.") + name, "-text", name});
    tk({"pack", std::string(".w.right.") + name, "-side", "right"});
  }
  // Made last, shown first.
  tk({"button", ".w.top", "-text", "top"});
  tk({"pack", ".w.top", "-before", ".w.row"});
  const std::vector<std::string> forward{".w.top",     ".w.row.one", ".w.row.two", ".w.row.three",
                                         ".w.right.a", ".w.right.b", ".w.right.c", ".w.field"};
  EXPECT_EQ(tab_sequence(*interp, ".w"), forward);
  EXPECT_EQ(ui::reading_order(*interp, ".w"), forward);
  // The round ended where it began.
  EXPECT_EQ(ringed(), ".w.top");
  // Shift+Tab goes back the same way.
  std::vector<std::string> back;
  for (std::size_t i = 0; i < forward.size(); ++i) {
    key("<<PrevWindow>>");
    back.push_back(tk({"focus"}));
  }
  EXPECT_EQ(back, (std::vector<std::string>{".w.field", ".w.right.c", ".w.right.b", ".w.right.a", ".w.row.three",
                                            ".w.row.two", ".w.row.one", ".w.top"}));
}

}  // namespace
}  // namespace deskmora::testing
