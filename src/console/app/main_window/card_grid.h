// The card grid: the view that renders the classroom model as cards in the
// main window's scrolling area. One card per computer of the table, in name
// order, filtered by the search text, in the equal columns the cards-per-row
// choice and the view's width give; pictures are drawn only for cards the
// view shows, the others when they are scrolled into view.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/app/classroom/classroom_model.h"
#include "console/app/main_window/card_layout.h"
#include "console/app/main_window/device_card.h"
#include "console/ui/command.h"
#include "console/ui/events.h"
#include "console/ui/interp.h"
#include "console/ui/timer.h"
#include "console/ui/variable.h"
#include "console/ui/widget.h"

namespace deskmora {

// The longest a slice of card making or rendering holds the UI thread.
inline constexpr int SYNC_SLICE_MS = 30;

class CardGrid {
 public:
  // Builds the scrolling card area in `parent`. The model and the two
  // variables (the search text, the cards per row) must outlive the grid.
  CardGrid(ui::Interp& interp, ui::TimerScheduler& timers, const ClassroomModel& model, const ui::Widget& parent,
           const ui::StringVar& search, const ui::IntVar& cards_per_row, CardActions actions);
  ~CardGrid();
  CardGrid(const CardGrid&) = delete;
  CardGrid& operator=(const CardGrid&) = delete;

  // Cards to match the model: the cards of computers gone destroyed, and
  // one made (with its texts) for each new computer. Making cards costs
  // about a millisecond each, so a round that brings hundreds makes them in
  // slices of SYNC_SLICE_MS on a timer of its own, laying out after each, so
  // that the UI thread is never held for long.
  void sync();
  // Cards still to be made by the slices of sync().
  bool sync_pending() const { return sync_timer_.pending(); }
  // The texts and border of `key`'s card from its record and selection.
  void update_card(const DeviceKey& key);
  // Every card's tick and border from the selection (texts too for the
  // computers still in the table).
  void show_selection();
  // Places the cards the search lets through (layout_cards), then looks
  // again at what the view shows once Tk has placed them.
  void layout();
  // Destroys every card.
  void clear();

  // What a verb of `key`'s screen feed changed, on its card: a new picture
  // (`prepared` when a worker rendered it already) is shown now when the
  // card is in view, else when it is scrolled in.
  void show_change(const DeviceKey& key, const FeedChange& change,
                   std::shared_ptr<const ui::Picture> prepared = nullptr);
  // Renders the out-of-date pictures of the cards the view now shows, and
  // then, in slices on a timer, those of every other card, so a kept
  // picture is at its card's size whenever that changes.
  void show_cards_in_view();
  // How far each card is from the view in rows, for the model's budget:
  // nothing for a card in view, the farthest for one the search hides or
  // still to be made. The view's place is read at the first call.
  ClassroomModel::ViewDistance distance_from_view() const;
  // The picture area at `box`, skipped when already at that size. Nothing
  // for a key without a card.
  void render_picture(const DeviceKey& key, ui::Size box);

  // The rows of the card area the view shows, in the content's pixels.
  struct ViewSpan {
    int top = 0;
    int bottom = 0;
  };
  ViewSpan view_span() const;
  // Whether some of the card lies in `span`; a card out of the grid never does.
  bool card_in_view(const DeviceCard& card, const ViewSpan& span) const;
  // Whether `key`'s card is in view now, for a round of screen requests.
  std::function<bool(const DeviceKey& key)> in_view_test() const;
  // The card metrics for the view's width and cards-per-row choice now
  // (for "ทั้งห้อง", its height and the cards the search lets through too).
  CardLayoutMetrics metrics() const;
  // Whether the choice is "ทั้งห้อง" (the variable holds no number).
  bool whole_room() const;

  DeviceCard* card(const DeviceKey& key);
  const std::unordered_map<DeviceKey, std::unique_ptr<DeviceCard>>& cards() const { return cards_; }
  const ui::Widget& canvas() const { return canvas_; }
  const ui::Widget& content() const { return content_; }
  const ui::Widget& empty_label() const { return empty_label_; }
  int columns() const { return last_columns_; }
  bool view_check_pending() const { return view_check_timer_.pending(); }
  bool rerender_pending() const { return rerender_timer_.pending(); }
  bool relayout_pending() const { return relayout_timer_.pending(); }
  void cancel_timers() {
    relayout_timer_.cancel();
    view_check_timer_.cancel();
    sync_timer_.cancel();
    rerender_timer_.cancel();
  }

  // Told after every layout (for tests and measurements).
  std::function<void()> after_layout;
  // How long one slice of card making or rendering may hold the UI thread
  // (tests that want every card at once make it long).
  std::chrono::milliseconds slice_budget{SYNC_SLICE_MS};

 private:
  void _build(const ui::Widget& parent);
  // The keys of the cards the search lets through, in name order.
  std::vector<DeviceKey> _visible_keys() const;
  CardLayoutMetrics _metrics_for(std::size_t visible_cards) const;
  // Tk's line height of a font description, asked once per font.
  int _line_height(const ui::TclObj& font) const;
  // The view's size after a change: "ทั้งห้อง" lays out again for it.
  void _view_resized(int width, int height);
  void _resize_card(const DeviceKey& key, DeviceCard& card, const CardLayoutMetrics& metrics);
  // Makes cards for new computers until the slice's time is up; true when
  // some are left for the next slice.
  bool _make_cards();
  void _sync_slice();
  // Renders cards out of view whose picture is not at `box`, until the
  // slice's time is up; true when some are left.
  bool _rerender_some();
  bool _needs_rerender(const DeviceKey& key, const DeviceCard& card, ui::Size box) const;

  ui::Interp& interp_;
  const ClassroomModel& model_;
  const ui::StringVar& search_;
  const ui::IntVar& cards_per_row_;
  CardActions actions_;
  ui::Widget canvas_;
  ui::Widget content_;
  std::string content_item_;  // the canvas item holding the content frame
  ui::Widget empty_label_;
  int last_columns_;
  std::unique_ptr<ui::Command> yscroll_;
  std::vector<ui::Binding> bindings_;
  // Declared after the widgets' owners, destroyed before them.
  std::unordered_map<DeviceKey, std::unique_ptr<DeviceCard>> cards_;
  ui::Timer view_check_timer_;  // the look at the cards in view after a layout's geometry pass
  ui::Timer sync_timer_;        // the next slice of cards to make
  ui::Timer rerender_timer_;    // the next slice of cards out of view to render at their size
  ui::Timer relayout_timer_;    // "ทั้งห้อง" after a burst of view size changes
  // The view's size the last layout was made for.
  int laid_out_width_ = 0;
  int laid_out_height_ = 0;
  std::optional<CardLayoutMetrics> laid_out_room_;  // what the last "ทั้งห้อง" layout gave
  mutable std::unordered_map<std::string, int> line_heights_;
};


}  // namespace deskmora
