// The windows of StudentWindows, made and used on its thread only: a panel
// (a text above a row of buttons, topmost, never taking the keyboard from
// the student's own window) and the lock's covers, one per monitor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "agent/student_surface.h"
#include "agent/windows/frame_source.h"

struct HWND__;
struct HFONT__;
struct HBRUSH__;

namespace agent::windows {

// The fonts, brushes and window classes every panel shares.
struct Look {
  Look();  // throws std::runtime_error when a window class can't be registered
  ~Look();
  Look(const Look&) = delete;
  Look& operator=(const Look&) = delete;

  HFONT__* text_font = nullptr;
  HFONT__* large_font = nullptr;
  HBRUSH__* panel_brush = nullptr;
  HBRUSH__* lock_brush = nullptr;
};

class Panel {
 public:
  using Button = PanelButton;  // pressed on the windows' thread
  // Centred across `area` (vertically too, unless its height is 0: then at
  // its top). `title` names the window for the system (and for tests).
  Panel(Look& look, const wchar_t* title, const std::string& text, std::vector<Button> buttons, int width,
        const MonitorArea& area);
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  void set_text(const std::string& text);
  void raise();

  // The buttons' size and spacing, which a test clicking a button computes
  // its place from: a row centred at the bottom.
  static constexpr int BUTTON_WIDTH = 160, BUTTON_HEIGHT = 48, BUTTON_GAP = 24, MARGIN = 20;

  // From the window procedure: button `index` was pressed.
  void press(std::size_t index);

 private:
  void lay_out();

  Look& look_;
  std::vector<Button> buttons_;
  std::wstring text_;
  int width_;
  MonitorArea area_;
  HWND__* window_ = nullptr;
  HWND__* label_ = nullptr;
  std::vector<HWND__*> button_windows_;
};

class LockCovers {
 public:
  LockCovers(Look& look, const std::vector<MonitorArea>& monitors, const std::string& text);
  ~LockCovers();
  LockCovers(const LockCovers&) = delete;
  LockCovers& operator=(const LockCovers&) = delete;

  void set_text(const std::string& text);
  void raise();

  // From the window procedure: draws `cover`.
  void paint(HWND__* cover);

 private:
  Look& look_;
  std::wstring text_;
  std::vector<HWND__*> covers_;
  HWND__* before_ = nullptr;  // the student's foreground window, given back when the lock lifts
};

}  // namespace agent::windows
