// The look of the student's windows on a display that comes and goes: the
// agent's desktop is opened again whenever its session helper starts over,
// and a display that malloc puts where a closed one was must talk to its own
// server state, not to what the closed one left behind.
#include <gtest/gtest.h>

#include "agent/x11/panel.h"

#include <X11/Xlib.h>

namespace agent::x11 {
namespace {

// X errors counted instead of ending the process (Xlib's default).
int x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
  ++x_errors;
  return 0;
}

TEST(LookOnADisplay, ADisplayWhereAClosedOneWasDrawsWithoutXErrors) {
  const XErrorHandler before = XSetErrorHandler(count_x_error);
  x_errors = 0;
  // Until malloc has given a closed display's memory to a new one a few
  // times (it mostly does at once), bounded.
  int reused = 0;
  const Display* last = nullptr;
  for (int i = 0; i < 300 && reused < 5; ++i) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr) << "run under scripts/with-xvfb";
    reused += d == last;
    {
      Look look(d, DefaultScreen(d));
      ASSERT_NE(look.text_font, nullptr);
      // Thai and Latin glyphs loaded, so the fonts hold RENDER glyph sets
      // when they are let go.
      EXPECT_FALSE(wrap_text(look, look.text_font, "สวัสดีนักเรียน hello", 120).empty());
    }
    XSync(d, False);
    last = d;
    XCloseDisplay(d);
  }
  XSetErrorHandler(before);
  EXPECT_EQ(x_errors, 0);
  // What the test is about is a new display at a closed one's address, which
  // an allocator that holds freed memory back (AddressSanitizer's) never
  // gives.
  if (reused == 0) GTEST_SKIP() << "no display was opened where a closed one had been";
}

}  // namespace
}  // namespace agent::x11
