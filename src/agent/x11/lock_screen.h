// The lock: an override-redirect window over every monitor with the
// teacher's text, holding the keyboard and pointer grabs so neither keys
// nor clicks reach any other window. Kept above windows that appear later
// and re-grabs when a grab was lost. Used on the windows' own thread only.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "agent/x11/panel.h"
#include "agent/x11/screen_capture.h"

namespace agent::x11 {

class LockScreen {
 public:
  LockScreen(Look& look, const std::vector<Monitor>& monitors, const std::string& text);
  ~LockScreen();
  LockScreen(const LockScreen&) = delete;
  LockScreen& operator=(const LockScreen&) = delete;

  void set_text(const std::string& text);
  bool handle(const XEvent& event);
  // Raises the windows and takes the grabs again where they were lost.
  void keep_on_top();
  bool grabbed() const { return keyboard_ && pointer_; }

 private:
  struct Cover {
    Window window = 0;
    XftDraw* draw = nullptr;
    Monitor monitor;
  };
  void draw(const Cover& cover);
  void grab();

  Look& look_;
  std::string text_;
  std::vector<Cover> covers_;
  bool keyboard_ = false, pointer_ = false;
};

}  // namespace agent::x11
