// The arithmetic that makes the device cards grow and shrink with the card
// area's width and the chosen number of cards per row. Pure integers, so the
// layout can be checked without a display.
#pragma once

#include <functional>

namespace deskmora {

// Pixels, except `columns` (a count) and the five font sizes (points).
struct CardLayoutMetrics {
  int columns = 0;
  int gap = 0;  // outer gap on each of the four sides of every card
  int card_width = 0;
  int padding = 0;  // inner padding of the card frame
  int image_width = 0;
  int image_height = 0;
  int select_font = 0;
  int name_font = 0;
  int meta_font = 0;  // the version label is sized from it too
  int status_font = 0;
  int button_font = 0;

  friend bool operator==(const CardLayoutMetrics&, const CardLayoutMetrics&) = default;
};

// The metrics for a view `viewport_width` px wide (taken as at least 320:
// before the window is shown the view reports 1) and `cards_per_row`
// (clamped to 2..8). Every rounding takes halves to the even neighbour and
// is done in exact integer arithmetic, so 58.5 gives 58 and 67.5 gives 68.
CardLayoutMetrics card_layout_metrics(int viewport_width, int cards_per_row);

// The "ทั้งห้อง" choice goes down to the compact card and no further: below
// this width a card's texts shorten to stubs ("ดู", "รีฯ").
inline constexpr int SMALLEST_ROOM_CARD_WIDTH = 155;
// The most columns the whole room is laid out in (a card at
// SMALLEST_ROOM_CARD_WIDTH on a 2560 px view).
inline constexpr int MOST_ROOM_COLUMNS = 16;

// The metrics of the whole room: the largest cards with which all `cards`
// (at least one) stand in a view of `view_width` x `view_height` px without
// scrolling, each card as tall as `card_height` says for its metrics. The
// cards may be narrower than the columns the view's width would give (the
// grid then centres them). When even cards of SMALLEST_ROOM_CARD_WIDTH do
// not fit, that size in as many columns as the width takes, and the view
// scrolls.
struct RoomLayout {
  CardLayoutMetrics metrics;
  bool scrolls = false;
};
RoomLayout whole_room_layout(int view_width, int view_height, int cards,
                             const std::function<int(const CardLayoutMetrics&)>& card_height);

// The metrics for `columns` (any from 1) and a view `viewport_width` px
// wide, by the rules of card_layout_metrics.
CardLayoutMetrics card_layout_metrics_in_columns(int viewport_width, int columns);

// numerator / denominator rounded to the nearest integer, halves to even;
// denominator > 0, numerator >= 0.
long long round_half_even(long long numerator, long long denominator);

}  // namespace deskmora
