// The window side of what the student sees: what each system draws (X11,
// Windows) when StudentScreen says so. Called on the windows' own thread
// only; the rules of when and what are StudentScreen's.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace agent {

// Names a panel from the moment it opens until it is closed; never reused.
using PanelId = int;

enum class PanelKind {
  message,  // the teacher's text, until the student closes it
  consent,  // a control request's question
  mark,     // a running session, with the student's end button
  power,    // the countdown before a restart or shutdown
};

// Where a panel stands on the primary monitor: `width` pixels wide and
// centred across it; down it, as `row` says.
struct PanelPlace {
  enum class Row {
    upper_half,  // centred in the monitor's upper half
    middle,      // centred in the monitor moved `down` pixels lower
    top,         // along the top edge
  };
  int width = 0;
  Row row = Row::middle;
  int down = 0;
  bool operator==(const PanelPlace&) const = default;
};

struct PanelButton {
  std::string label;
  std::function<void()> pressed;  // called on the windows' thread
};

class StudentSurface {
 public:
  virtual ~StudentSurface() = default;

  // A panel above the student's windows: `text` (wrapped) over a row of
  // `buttons`.
  virtual void open_panel(PanelId id, PanelKind kind, const PanelPlace& place, const std::string& text,
                          std::vector<PanelButton> buttons) = 0;
  virtual void set_panel_text(PanelId id, const std::string& text) = 0;
  virtual void close_panel(PanelId id) = 0;
  // Covers every monitor with `text` and takes the keyboard and pointer,
  // until uncover().
  virtual void cover(const std::string& text) = 0;
  virtual void set_cover_text(const std::string& text) = 0;
  virtual void uncover() = 0;
  // Puts what is shown back above the student's windows, in the stacking
  // this system wants.
  virtual void keep_on_top() = 0;
};

}  // namespace agent
