// A small window of the student's desktop drawn with Xlib and Xft: wrapped
// Thai or Latin lines and a row of buttons, above every other window
// (override-redirect, raised again whenever another window appears). The
// message, the consent question, the session mark and the power warning
// are panels. Used on the windows' own thread only.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "agent/student_surface.h"

namespace agent::x11 {

// The fonts and colours every panel and the lock share.
struct Look {
  Look(Display* display, int screen);
  ~Look();
  Look(const Look&) = delete;
  Look& operator=(const Look&) = delete;

  Display* display;
  int screen;
  XftFont* text_font = nullptr;   // "TH SarabunPSK" (Laksaman), as the console
  XftFont* large_font = nullptr;  // the lock's text
  XftColor text{}, muted{}, button_text{};
  unsigned long background = 0, panel = 0, button = 0, accent = 0;
};

// `text` cut into lines no wider than `width` pixels: at spaces where it
// can, else between characters, never before a combining mark.
std::vector<std::string> wrap_text(Look& look, XftFont* font, const std::string& text, int width);

class Panel {
 public:
  using Button = PanelButton;
  // A panel of `width` pixels at (x, y); y < 0 centres it on the area
  // (area_x, area_y, area_width, area_height).
  Panel(Look& look, const std::string& text, std::vector<Button> buttons, int width, int area_x, int area_y,
        int area_width, int area_height, bool centred);
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  void set_text(const std::string& text);
  Window window() const { return window_; }
  // Handles an event of its window; true when it was one.
  bool handle(const XEvent& event);
  void raise();

 private:
  void layout();
  void draw();

  Look& look_;
  std::string text_;
  std::vector<Button> buttons_;
  std::vector<XRectangle> button_boxes_;
  std::vector<std::string> lines_;
  int width_, height_ = 0;
  int area_x_, area_y_, area_width_, area_height_;
  bool centred_;
  Window window_ = 0;
  XftDraw* draw_ = nullptr;
};

}  // namespace agent::x11
