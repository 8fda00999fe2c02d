// Keyboard use of the windows: Tab and Shift+Tab go through a window as it
// reads, and ring the widget they reach in the palette's colour.
// Tk draws no ring for our flat widgets (their highlight is off, so that
// they keep their sizes); this ring lies over the widget's own edge instead,
// so nothing moves when it comes or goes.
#pragma once

#include <string>
#include <vector>

#include "console/ui/interp.h"
#include "console/ui/widget.h"

namespace deskmora::ui {

// The ring's colour and width.
inline constexpr const char* FOCUS_RING = "#fbbf24";
inline constexpr int FOCUS_RING_WIDTH = 2;

// From now on, Tab and Shift+Tab in any window of `interp` go to the next
// or previous widget in reading_order() and ring it, as do later focus
// changes until the pointer is pressed, which takes the ring away. Once per
// interpreter; a second call changes nothing.
void install_focus_ring(Interp& interp);

// The widget the ring is around in `toplevel` now, empty when none.
std::string focus_ring_target(Interp& interp, const std::string& toplevel);

// The widgets of `toplevel` that take the focus, as the window reads: from
// the top, and left to right along a row (widgets whose heights overlap
// share a row), wherever they were made.
std::vector<std::string> reading_order(Interp& interp, const std::string& toplevel);

}  // namespace deskmora::ui
