// The seating map of one room: a grid of up to 12 × 12 seats below the
// front of the room. Each seat shows the computer on it, whether that
// computer is present and who is logged in; out of edit mode a click opens
// the computer's live view, in edit mode the device picker assigns a
// computer to the seat or empties it. Every change is saved at once as the
// room's layout; the grid follows logins every 1500 ms. A seat's text is
// fitted to its cell (fit_seat_text), the whole text in a tooltip when cut.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/app/classroom/live_view_opener.h"
#include "console/app/tools/room_context.h"
#include "console/app/tools/seat_plan.h"
#include "console/app/tools/tool_window.h"
#include "console/ui/events.h"
#include "console/ui/timer.h"
#include "console/ui/tooltip.h"
#include "console/ui/variable.h"

namespace deskmora {

class SeatingMapWindow : public ToolWindow {
 public:
  // Reads the room's layout and shows the map; the first refresh comes
  // 1500 ms later on the context's timers.
  // A seat's computer opens in `live_views`.
  SeatingMapWindow(ConsoleContext& context, RoomContext room, LiveViewOpener& live_views);
  ~SeatingMapWindow() override;

  // The room's computers in the device table, in seat-picking order.
  std::vector<DeviceRecord> room_devices() const;

  // "ปรับขนาดผัง": clamps both sizes to 1..12, drops the seats beyond them
  // (seats keep their numbers), saves and refreshes.
  void apply_size();
  // "จัดอัตโนมัติ": the room's computers on seats 0, 1, ... in name order,
  // every earlier assignment dropped; saves and refreshes. When some found
  // no desk, says how many and offers a grid that seats them (grid_for);
  // agreed, the grid takes that size and the room is arranged again.
  void auto_arrange();
  // "ล้างผัง": empties the map once the teacher agrees.
  void clear_map();
  // A click on seat `seat` (see the header comment).
  void click_seat(int seat);
  // Writes the layout; a failed write is kept by the store for its next save.
  void save();
  // Shows the seats as they stand now: the buttons are updated in place
  // while the grid keeps its size, and rebuilt when it changed.
  void refresh();
  // Destroys and re-creates every seat button.
  void rebuild();
  // The 1500 ms rhythm, until the window is gone or the console closes.
  void periodic_refresh();

  // --- what tests and benchmarks look at
  const RoomContext& room() const { return room_; }
  const TextMap& seats() const { return seats_; }
  bool edit_mode() const { return edit_var_.get() != 0; }
  // The size the grid shows.
  int shown_rows() const { return rows_; }
  int shown_columns() const { return columns_; }
  ui::Widget seat_button(int seat) const;
  // The whole text the seat's tooltip shows, empty while its text fits.
  std::string seat_tooltip(int seat) const;
  ui::Widget grid_frame() const { return grid_frame_; }
  ui::Widget rows_spin() const;
  ui::Widget columns_spin() const;
  ui::Widget edit_toggle() const;
  ui::Widget control(std::string_view name) const;  // "apply", "arrange", "clear"
  bool refresh_pending() const { return refresh_timer_.pending(); }

 private:
  LiveViewOpener& live_views_;
  struct SeatButton {
    ui::Widget widget;
    SeatLook shown;                         // the seat's whole look
    std::string text;                       // its text as the button shows it
    std::unique_ptr<ui::Tooltip> tooltip;  // the whole text, when it had to be cut
  };

  void _build_ui();
  // Takes the spin boxes' sizes when they are good, else keeps the last.
  void _read_size();
  void on_destroyed() override;
  // The buttons' text box from a seat button's size; refits every button
  // when it changed.
  void _fit_box(int width, int height);
  // Shows `look` on `button`, its text fitted to the box.
  void _show(SeatButton& button, SeatLook look);

  RoomContext room_;
  TextMap seats_;
  int rows_;
  int columns_;
  ui::StringVar rows_var_;
  ui::StringVar columns_var_;
  ui::IntVar edit_var_;
  ui::Widget controls_;
  ui::Widget grid_frame_;
  ui::TclObj seat_command_;
  std::vector<SeatButton> buttons_;  // by seat number
  int built_rows_ = 0;
  int built_columns_ = 0;
  // Every cell has the same size, so seat 0's <Configure> gives the text box
  // of all; 0 until the grid is first laid out (then texts show whole).
  ui::Binding resize_;
  int box_width_ = 0;
  int box_lines_ = 0;
  int linespace_ = 0;
  ui::Timer refresh_timer_;
};

}  // namespace deskmora
