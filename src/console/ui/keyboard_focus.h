// Keyboard use of the windows: a focus ring in the palette's colour around
// the widget that Tab (or Shift+Tab) reached, and the order Tab follows.
// Tk draws no ring for our flat widgets (their highlight is off, so that
// they keep their sizes); this ring lies over the widget's own edge instead,
// so nothing moves when it comes or goes.
#pragma once

#include <vector>

#include "console/ui/interp.h"
#include "console/ui/widget.h"

namespace deskmora::ui {

// The ring's colour and width.
inline constexpr const char* FOCUS_RING = "#fbbf24";
inline constexpr int FOCUS_RING_WIDTH = 2;

// From now on, a Tab or Shift+Tab in any window of `interp` rings the
// widget it gave the focus to, as do later focus changes until the pointer
// is pressed, which takes the ring away. Once per interpreter; a second
// call changes nothing.
void install_focus_ring(Interp& interp);

// The widget the ring is around in `toplevel` now, empty when none.
std::string focus_ring_target(Interp& interp, const std::string& toplevel);

// Tab goes through `siblings` (children of one parent) in the order given,
// whatever order they were created in: Tk follows the stacking order of
// siblings, which this sets (siblings that do not overlap look the same).
void follow_tab_order(const std::vector<Widget>& siblings);

}  // namespace deskmora::ui
