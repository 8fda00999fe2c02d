#include "console/app/tools/seating_map.h"

#include <algorithm>
#include <string>

#include "console/app/classroom/failure_words.h"
#include "console/app/tools/device_picker.h"
#include "console/log/log.h"
#include "console/ui/dialogs.h"
#include "console/ui/theme.h"

namespace deskmora {

using ui::font;
using ui::from_utf8;
using ui::TclObj;
using ui::Widget;

namespace {

std::string shown_name(const std::string& name) { return name.empty() ? "-" : name; }

// A seat button's font and the room its text keeps from the button's edges.
TclObj seat_font() { return font(FONT_THAI, 15, true); }
constexpr int SEAT_TEXT_PADX = 4;
constexpr int SEAT_TEXT_PADY = 2;

}  // namespace

SeatingMapWindow::SeatingMapWindow(ConsoleContext& context, RoomContext room, LiveViewOpener& live_views)
    : ToolWindow(context, "seating_map",
                 "แผนผังที่นั่ง - " + (room.room_name.empty() ? std::string("ห้องเรียน") : room.room_name),
                 {1180, 760}, {820, 560}),
      live_views_(live_views),
      room_(std::move(room)),
      rows_var_(context.interp),
      columns_var_(context.interp),
      edit_var_(context.interp, 0),
      refresh_timer_(context.timers) {
  const Layout layout = context_.store.get_layout(room_.room_key);
  rows_ = layout.rows;
  columns_ = layout.columns;
  seats_ = layout.seats;
  rows_var_.set(std::to_string(rows_));
  columns_var_.set(std::to_string(columns_));
  seat_command_ = command([this](std::span<Tcl_Obj* const> args) {
    int seat = 0;
    if (args.size() == 1 && Tcl_GetIntFromObj(nullptr, args[0], &seat) == TCL_OK) click_seat(seat);
    return ui::Flow::proceed;
  });
  _build_ui();
  refresh();
  refresh_timer_.start(SEATING_REFRESH_MS, [this] { periodic_refresh(); });
}

SeatingMapWindow::~SeatingMapWindow() {
  refresh_timer_.cancel();
  destroy_window();
}

void SeatingMapWindow::on_destroyed() { refresh_timer_.cancel(); }

void SeatingMapWindow::_build_ui() {
  Widget header = Widget::create("frame", top_, "header", {{"-bg", PANEL}, {"-padx", 18}, {"-pady", 12}});
  header.pack({{"-side", "top"}, {"-fill", "x"}});
  Widget::create("label", header, "title",
                 {{"-text", from_utf8("แผนผังที่นั่ง • " + shown_name(room_.school_name) + " • " +
                                      shown_name(room_.room_name))},
                  {"-bg", PANEL},
                  {"-fg", TEXT},
                  {"-font", font(FONT_THAI, 24, true)}})
      .pack({{"-side", "left"}});
  Widget::create("checkbutton", header, "edit",
                 {{"-text", from_utf8("โหมดแก้ไขตำแหน่ง")},
                  {"-variable", edit_var_.name_obj()},
                  {"-onvalue", 1},
                  {"-offvalue", 0},
                  {"-command", command([this] { refresh(); })},
                  {"-bg", PANEL},
                  {"-fg", EDIT_MODE_TEXT},
                  {"-activebackground", PANEL},
                  {"-activeforeground", TEXT},
                  {"-selectcolor", FIELD},
                  {"-highlightthickness", 0},
                  {"-font", font(FONT_THAI, 15, true)}})
      .pack({{"-side", "right"}});

  controls_ = Widget::create("frame", top_, "controls", {{"-bg", BG}, {"-padx", 18}, {"-pady", 10}});
  controls_.pack({{"-side", "top"}, {"-fill", "x"}});
  auto caption = [&](std::string_view name, std::string_view text) {
    return Widget::create("label", controls_, name,
                          {{"-text", from_utf8(text)}, {"-bg", BG}, {"-fg", MUTED}, {"-font", font(FONT_THAI, 15, true)}});
  };
  auto spin = [&](std::string_view name, const ui::StringVar& var) {
    return Widget::create("spinbox", controls_, name,
                          {{"-from", 1},
                           {"-to", 12},
                           {"-increment", 1},
                           {"-width", 4},
                           {"-textvariable", var.name_obj()},
                           {"-font", font(FONT_LATIN, 11)}});
  };
  caption("rows_label", "แถว").pack({{"-side", "left"}});
  spin("rows", rows_var_).pack({{"-side", "left"}, {"-padx", 5}});
  caption("columns_label", "คอลัมน์").pack({{"-side", "left"}, {"-padx", ui::pad(12, 0)}});
  spin("columns", columns_var_).pack({{"-side", "left"}, {"-padx", 5}});
  ui::action_button(controls_, "apply", "ปรับขนาดผัง", command([this] { apply_size(); }), {SLATE})
      .pack({{"-side", "left"}, {"-padx", 6}});
  ui::action_button(controls_, "arrange", "จัดอัตโนมัติ", command([this] { auto_arrange(); }), {BLUE})
      .pack({{"-side", "left"}, {"-padx", 6}});
  ui::action_button(controls_, "clear", "ล้างผัง", command([this] { clear_map(); }), {RED})
      .pack({{"-side", "left"}, {"-padx", 6}});
  Widget::create("label", controls_, "hint",
                 {{"-text", from_utf8("คลิกโต๊ะเพื่อดูสด • เปิดโหมดแก้ไขเพื่อกำหนดเครื่อง")},
                  {"-bg", BG},
                  {"-fg", NOTICE_TEXT},
                  {"-font", font(FONT_THAI, 14, true)}})
      .pack({{"-side", "right"}});

  Widget board = Widget::create("frame", top_, "board", {{"-bg", FIELD}, {"-padx", 18}, {"-pady", 12}});
  board.pack({{"-side", "top"}, {"-fill", "x"}, {"-padx", 18}, {"-pady", ui::pad(0, 10)}});
  Widget::create("label", board, "label",
                 {{"-text", from_utf8("จอครู / กระดานหน้าห้อง")},
                  {"-bg", FIELD},
                  {"-fg", SKY_TEXT},
                  {"-font", font(FONT_THAI, 18, true)}})
      .pack();

  grid_frame_ = Widget::create("frame", top_, "seats", {{"-bg", BG}});
  grid_frame_.pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", 1}, {"-padx", 18}, {"-pady", ui::pad(0, 18)}});
  // The cells share the frame's space; what the buttons would like to have
  // never makes the frame grow or a cell wider than its neighbours.
  interp_.call({"grid", "propagate", grid_frame_.path(), 0});
}

Widget SeatingMapWindow::seat_button(int seat) const {
  if (seat < 0 || static_cast<std::size_t>(seat) >= buttons_.size()) return {};
  return buttons_[static_cast<std::size_t>(seat)].widget;
}

std::string SeatingMapWindow::seat_tooltip(int seat) const {
  if (seat < 0 || static_cast<std::size_t>(seat) >= buttons_.size()) return {};
  return buttons_[static_cast<std::size_t>(seat)].tooltip->text();
}

Widget SeatingMapWindow::rows_spin() const { return Widget(interp_, controls_.child_path("rows")); }
Widget SeatingMapWindow::columns_spin() const { return Widget(interp_, controls_.child_path("columns")); }
Widget SeatingMapWindow::edit_toggle() const { return Widget(interp_, top_.child_path("header") + ".edit"); }
Widget SeatingMapWindow::control(std::string_view name) const { return Widget(interp_, controls_.child_path(name)); }

std::vector<DeviceRecord> SeatingMapWindow::room_devices() const {
  return deskmora::room_devices(context_.classroom.devices(), room_.room_key);
}

void SeatingMapWindow::_read_size() {
  if (auto rows = grid_size_of(rows_var_.get())) rows_ = *rows;
  if (auto columns = grid_size_of(columns_var_.get())) columns_ = *columns;
}

void SeatingMapWindow::refresh() {
  if (closed()) return;
  _read_size();
  if (rows_ != built_rows_ || columns_ != built_columns_) {
    rebuild();
    return;
  }
  const std::vector<DeviceRecord> devices = room_devices();
  const DevicesByIdentity room = by_identity(devices);
  const bool editing = edit_mode();
  for (std::size_t seat = 0; seat < buttons_.size(); ++seat) {
    _show(buttons_[seat], seat_look(static_cast<int>(seat), seats_, room, context_.store, editing));
  }
}

void SeatingMapWindow::_show(SeatButton& button, SeatLook look) {
  // Only what changed goes to Tk: an unchanged room costs no redraw.
  if (look.text != button.shown.text || button.text.empty()) {
    ui::FittedText fitted{look.text, false};
    if (box_width_ > 0) fitted = fit_seat_text(look, box_width_, box_lines_, ui::tk_measure(interp_, seat_font()));
    if (fitted.text != button.text) button.widget.configure({{"-text", from_utf8(fitted.text)}});
    button.text = std::move(fitted.text);
    button.tooltip->set_text(fitted.cut ? look.text : std::string());
  }
  if (look.background != button.shown.background)
    button.widget.configure({{"-bg", TclObj(look.background)}, {"-activebackground", TclObj(look.background)}});
  button.shown = std::move(look);
}

void SeatingMapWindow::_fit_box(int width, int height) {
  if (closed()) return;
  if (linespace_ == 0) {
    linespace_ = std::max(1, std::stoi(interp_.call({"font", "metrics", seat_font(), "-linespace"}).str()));
  }
  const int box_width = std::max(1, width - 2 * SEAT_TEXT_PADX);
  const int box_lines = std::max(1, (height - 2 * SEAT_TEXT_PADY) / linespace_);
  if (box_width == box_width_ && box_lines == box_lines_) return;
  box_width_ = box_width;
  box_lines_ = box_lines;
  for (SeatButton& button : buttons_) {
    SeatLook look = button.shown;
    button.shown.text.clear();  // refit even though the look is the same
    _show(button, std::move(look));
  }
}

void SeatingMapWindow::rebuild() {
  if (closed()) return;
  _read_size();
  resize_ = {};
  for (const SeatButton& button : buttons_) button.widget.destroy();
  buttons_.clear();

  // Every cell an equal share of the frame; rows and columns beyond the
  // current size give back their space.
  for (int i = 0; i < LAYOUT_MAX_SIZE; ++i) {
    interp_.call({"grid", "rowconfigure", grid_frame_.path(), i, "-weight", i < rows_ ? 1 : 0, "-uniform",
                  i < rows_ ? "seat_row" : "", "-minsize", 0});
    interp_.call({"grid", "columnconfigure", grid_frame_.path(), i, "-weight", i < columns_ ? 1 : 0, "-uniform",
                  i < columns_ ? "seat_column" : "", "-minsize", 0});
  }

  const std::vector<DeviceRecord> devices = room_devices();
  const DevicesByIdentity room = by_identity(devices);
  const bool editing = edit_mode();
  buttons_.reserve(static_cast<std::size_t>(rows_ * columns_));
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      const int seat = row * columns_ + column;
      SeatLook look = seat_look(seat, seats_, room, context_.store, editing);
      // The text is fitted to the cell by us (see _fit_box), never wrapped
      // by Tk: a wrapped line would run out of the cell and be cut.
      Widget button = Widget::create("button", grid_frame_, "seat" + std::to_string(seat),
                                     {{"-bg", TclObj(look.background)},
                                      {"-fg", TEXT},
                                      {"-activebackground", TclObj(look.background)},
                                      {"-activeforeground", TEXT},
                                      {"-relief", "flat"},
                                      {"-borderwidth", 0},
                                      {"-highlightthickness", 0},
                                      {"-padx", SEAT_TEXT_PADX},
                                      {"-pady", SEAT_TEXT_PADY},
                                      {"-font", seat_font()},
                                      {"-wraplength", 0},
                                      {"-cursor", "hand2"},
                                      {"-command", TclObj::list({seat_command_, TclObj(seat)})}});
      button.grid({{"-row", row},
                   {"-column", column},
                   {"-sticky", "nsew"},
                   {"-padx", 5},
                   {"-pady", 5},
                   {"-ipadx", 4},
                   {"-ipady", 8}});
      SeatButton& added = buttons_.emplace_back();
      added.widget = button;
      added.tooltip = std::make_unique<ui::Tooltip>(interp_, button.path(), context_.timers);
      _show(added, std::move(look));
    }
  }
  if (!buttons_.empty()) {
    resize_ = ui::Binding::configure(interp_, buttons_.front().widget.path(), [this](const ui::ConfigureEvent& event) {
      _fit_box(event.width, event.height);
      return ui::Flow::proceed;
    });
  }
  built_rows_ = rows_;
  built_columns_ = columns_;
}

void SeatingMapWindow::periodic_refresh() {
  // The main window closing takes this one with it; until then, nothing new.
  if (closed() || context_.closing.raised()) return;
  try {
    refresh();
  } catch (const std::exception& error) {
    // A refresh that fails once must not end the rhythm.
    logging::report(std::string("refreshing the seating map failed: ") + error.what());
  }
  refresh_timer_.start(SEATING_REFRESH_MS, [this] { periodic_refresh(); });
}

void SeatingMapWindow::save() {
  try {
    // Once written, by this save or a later one of the store, the notice
    // goes (ClassroomTools watches the store's saves).
    context_.store.save_layout(room_.room_key, rows_, columns_, seats_);
  } catch (const std::exception& error) {
    // The store keeps the change and writes it with its next save; the
    // teacher goes on working on the map meanwhile, told that it is not
    // on disk yet.
    logging::report(std::string("saving the seating layout failed: ") + error.what());
    context_.notices.raise(NoticeKind::layout_not_saved, layout_not_saved_text(file_failure_words(error)));
  }
}

void SeatingMapWindow::click_seat(int seat) {
  if (closed()) return;
  const DeviceIdentity current = seat_identity(seats_, seat);
  const std::vector<DeviceRecord> devices = room_devices();
  if (edit_mode()) {
    std::optional<DeviceIdentity> chosen;
    {
      ModalScope modal(*this);
      // Only the desks the grid shows: those beyond it wait for apply_size.
      DevicePicker picker(top_, devices, current, seats_within(seats_, static_cast<long long>(rows_) * columns_));
      chosen = picker.wait();
    }
    if (closed() || !chosen) return;
    seats_ = chosen->empty() ? empty_seat(seats_, seat) : assign_seat(seats_, seat, *chosen);
    save();
    refresh();
    return;
  }
  if (current.empty()) {
    ModalScope modal(*this);
    ui::show_info(top_, "โต๊ะว่าง", "ตำแหน่งนี้ยังไม่ได้กำหนดเครื่อง");
    return;
  }
  // The computer the seat shows, by the same rule as the grid.
  const DevicesByIdentity room = by_identity(devices);
  const auto found = room.find(current);
  if (found == room.end()) {
    const std::optional<RememberedDevice> remembered = context_.store.remembered_device(current);
    const std::string name = (remembered ? remembered->computer_name : std::nullopt).value_or("เครื่องนี้");
    ModalScope modal(*this);
    ui::show_warning(top_, "เครื่องออฟไลน์", name + " ยังไม่ออนไลน์");
    return;
  }
  live_views_.open(*found->second);
}

void SeatingMapWindow::apply_size() {
  if (closed()) return;
  rows_ = clamped_grid_size(rows_var_.get(), rows_);
  columns_ = clamped_grid_size(columns_var_.get(), columns_);
  rows_var_.set(std::to_string(rows_));
  columns_var_.set(std::to_string(columns_));
  seats_ = seats_within(seats_, static_cast<long long>(rows_) * columns_);
  save();
  refresh();
}

void SeatingMapWindow::auto_arrange() {
  if (closed()) return;
  _read_size();
  const std::vector<DeviceRecord> devices = room_devices();
  seats_ = auto_arrangement(devices, static_cast<long long>(rows_) * columns_);
  save();
  refresh();
  const std::size_t seated = seats_.size();
  if (seated >= devices.size()) return;
  // Computers left without a desk are easy to miss on a full map: say how
  // many, and offer the grid that seats them.
  const std::size_t left_out = devices.size() - seated;
  const std::optional<GridSize> larger = grid_for(devices.size(), rows_, columns_);
  bool enlarge = false;
  {
    ModalScope modal(*this);
    if (larger) {
      enlarge = ui::ask_yes_no(top_, "จัดอัตโนมัติ", arrange_overflow_question(seated, left_out, *larger));
    } else {
      ui::show_info(top_, "จัดอัตโนมัติ", arrange_overflow_notice(seated, left_out));
    }
  }
  if (closed() || !enlarge) return;
  rows_ = larger->rows;
  columns_ = larger->columns;
  rows_var_.set(std::to_string(rows_));
  columns_var_.set(std::to_string(columns_));
  // The room as it stands after the question, which may have taken a while.
  seats_ = auto_arrangement(room_devices(), static_cast<long long>(rows_) * columns_);
  save();
  refresh();
}

void SeatingMapWindow::clear_map() {
  if (closed()) return;
  bool agreed = false;
  {
    ModalScope modal(*this);
    agreed = ui::ask_yes_no(top_, "ล้างแผนผัง", "ต้องการล้างตำแหน่งเครื่องทั้งหมดหรือไม่?");
  }
  if (closed() || !agreed) return;
  seats_ = TextMap();
  save();
  refresh();
}

}  // namespace deskmora
