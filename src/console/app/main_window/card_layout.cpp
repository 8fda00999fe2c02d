#include "console/app/main_window/card_layout.h"

#include <algorithm>
#include <optional>

namespace deskmora {

namespace {

// The card width at which the fonts are at their designed sizes.
constexpr int DESIGN_CARD_WIDTH = 236;

// A scale factor kept as a fraction, so that products such as 18 x 295/236
// = 22.5 stay exact halves instead of drifting to 22.4999 or 22.5001.
struct Ratio {
  long long numerator;
  long long denominator;
};

int scaled_font(int base, Ratio scale, int low, int high) {
  long long size = round_half_even(base * scale.numerator, scale.denominator);
  return static_cast<int>(std::clamp<long long>(size, low, high));
}

}  // namespace

long long round_half_even(long long numerator, long long denominator) {
  long long quotient = numerator / denominator;
  long long twice_remainder = 2 * (numerator % denominator);
  if (twice_remainder > denominator || (twice_remainder == denominator && quotient % 2 != 0)) ++quotient;
  return quotient;
}

CardLayoutMetrics card_layout_metrics(int viewport_width, int cards_per_row) {
  return card_layout_metrics_in_columns(viewport_width, std::clamp(cards_per_row, 2, 8));
}

CardLayoutMetrics card_layout_metrics_in_columns(int viewport_width, int columns) {
  CardLayoutMetrics m;
  m.columns = std::max(columns, 1);
  const int viewport = std::max(viewport_width, 320);
  m.gap = m.columns >= 7 ? 4 : m.columns >= 5 ? 6 : 7;
  m.card_width = std::max((viewport - m.columns * m.gap * 2) / m.columns, 96);

  // scale = clamp(card_width / 236, 0.56, 1.35), compared as fractions.
  Ratio scale{m.card_width, DESIGN_CARD_WIDTH};
  if (m.card_width * 100LL < 56LL * DESIGN_CARD_WIDTH) {
    scale = {56, 100};
  } else if (m.card_width * 100LL > 135LL * DESIGN_CARD_WIDTH) {
    scale = {135, 100};
  }

  m.padding = static_cast<int>(std::clamp<long long>(round_half_even(m.card_width * 4LL, 100), 4, 12));
  m.image_width = std::max(m.card_width - m.padding * 2 - 4, 80);
  m.image_height = std::max(static_cast<int>(round_half_even(m.image_width * 9LL, 16)), 45);
  m.select_font = scaled_font(13, scale, 9, 16);
  m.name_font = scaled_font(18, scale, 11, 23);
  m.meta_font = scaled_font(12, scale, 9, 16);
  m.status_font = scaled_font(13, scale, 9, 17);
  m.button_font = scaled_font(12, scale, 9, 15);
  return m;
}

RoomLayout whole_room_layout(int view_width, int view_height, int cards,
                             const std::function<int(const CardLayoutMetrics&)>& card_height) {
  const int count = std::max(cards, 1);
  auto fits = [&](const CardLayoutMetrics& m) {
    const int rows = (count + m.columns - 1) / m.columns;
    return m.card_width >= SMALLEST_ROOM_CARD_WIDTH && m.columns * (m.card_width + 2 * m.gap) <= view_width &&
           rows * (card_height(m) + 2 * m.gap) <= view_height;
  };
  std::optional<CardLayoutMetrics> best;
  // More columns than cards only leave some empty; two stay the least, as
  // in the numbered choices.
  for (int columns = 2; columns <= std::min(std::max(count, 2), MOST_ROOM_COLUMNS); ++columns) {
    // A card grows with the width it is laid out for, and so does its
    // height: the widest that fits is found by halving, up from the width
    // that gives the smallest card.
    int low = columns * (SMALLEST_ROOM_CARD_WIDTH + 2 * card_layout_metrics_in_columns(view_width, columns).gap);
    if (low > view_width || !fits(card_layout_metrics_in_columns(low, columns))) continue;
    int high = view_width;
    while (low < high) {
      const int middle = low + (high - low + 1) / 2;
      if (fits(card_layout_metrics_in_columns(middle, columns))) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    const CardLayoutMetrics m = card_layout_metrics_in_columns(low, columns);
    if (!best || m.card_width > best->card_width) best = m;
  }
  if (best) return {*best, false};
  // Too many for the view: the smallest card, as many across as fit.
  int columns = 2;
  while (columns < MOST_ROOM_COLUMNS &&
         card_layout_metrics_in_columns(view_width, columns + 1).card_width >= SMALLEST_ROOM_CARD_WIDTH) {
    ++columns;
  }
  return {card_layout_metrics_in_columns(view_width, columns), true};
}

}  // namespace deskmora
