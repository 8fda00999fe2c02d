#include "console/app/main_window/card_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace deskmora {
namespace {

struct MetricsRow {
  const char* description;
  int viewport;
  int cards_per_row;
  CardLayoutMetrics expected;
};

// {columns, gap, card_width, padding, image w, image h, select, name, meta, status, button}
const MetricsRow ROWS[] = {
    {"narrowest view", 320, 5, {5, 6, 96, 4, 84, 47, 9, 11, 9, 9, 9}},
    {"unshown view reports 1 px", 1, 5, {5, 6, 96, 4, 84, 47, 9, 11, 9, 9, 9}},
    {"no width at all", 0, 5, {5, 6, 96, 4, 84, 47, 9, 11, 9, 9, 9}},
    {"58.5 rounds to 58", 650, 5, {5, 6, 118, 5, 104, 58, 9, 11, 9, 9, 9}},
    {"designed size", 1231, 5, {5, 6, 234, 9, 212, 119, 13, 18, 12, 13, 12}},
    {"eight per row", 1231, 8, {8, 4, 145, 6, 129, 73, 9, 11, 9, 9, 9}},
    {"four per row", 1231, 4, {4, 7, 293, 12, 265, 149, 16, 22, 15, 16, 15}},
    {"22.5 rounds to 22", 618, 2, {2, 7, 295, 12, 267, 150, 16, 22, 15, 16, 15}},
    {"scale held at 1.35", 1231, 2, {2, 7, 601, 12, 573, 322, 16, 23, 16, 17, 15}},
    {"one per row asks for two", 1231, 1, {2, 7, 601, 12, 573, 322, 16, 23, 16, 17, 15}},
    {"nine per row gives eight", 1231, 9, {8, 4, 145, 6, 129, 73, 9, 11, 9, 9, 9}},
    {"six per row: gap 6", 1231, 6, {6, 6, 193, 8, 173, 97, 11, 15, 10, 11, 10}},
    {"seven per row: gap 4", 1231, 7, {7, 4, 167, 7, 149, 84, 9, 13, 9, 9, 9}},
    // 18 x 177/236 = 13.5 exactly: the even neighbour 14, where 13.5 + a
    // rounding error would give 14 or 13 by chance.
    {"13.5 rounds to 14", 382, 2, {2, 7, 177, 7, 159, 89, 10, 14, 9, 10, 9}},
    // Image height 152 x 9/16 = 85.5: a half that goes up to the even 86.
    {"85.5 rounds to 86", 368, 2, {2, 7, 170, 7, 152, 86, 9, 13, 9, 9, 9}},
};

TEST(CardLayoutMetrics, TellingRows) {
  for (const MetricsRow& row : ROWS) {
    CardLayoutMetrics m = card_layout_metrics(row.viewport, row.cards_per_row);
    const CardLayoutMetrics& e = row.expected;
    SCOPED_TRACE(row.description);
    EXPECT_EQ(m.columns, e.columns);
    EXPECT_EQ(m.gap, e.gap);
    EXPECT_EQ(m.card_width, e.card_width);
    EXPECT_EQ(m.padding, e.padding);
    EXPECT_EQ(m.image_width, e.image_width);
    EXPECT_EQ(m.image_height, e.image_height);
    EXPECT_EQ(m.select_font, e.select_font);
    EXPECT_EQ(m.name_font, e.name_font);
    EXPECT_EQ(m.meta_font, e.meta_font);
    EXPECT_EQ(m.status_font, e.status_font);
    EXPECT_EQ(m.button_font, e.button_font);
  }
}

TEST(CardLayoutMetrics, RoundHalfEven) {
  struct Case {
    long long numerator, denominator, expected;
  };
  const Case cases[] = {{45, 2, 22}, {117, 2, 58}, {135, 2, 68}, {1, 2, 0}, {3, 2, 2}, {5, 2, 2},
                        {7, 3, 2},   {8, 3, 3},    {0, 7, 0},    {22, 22, 1}, {33, 22, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(round_half_even(c.numerator, c.denominator), c.expected) << c.numerator << "/" << c.denominator;
  }
}

// A card's texts and buttons take about 150 px beside its picture (the
// real height comes from the fonts; the GUI tests hold it to Tk's).
int fake_card_height(const CardLayoutMetrics& m) { return m.image_height + 150 + m.name_font; }

bool room_fits(const CardLayoutMetrics& m, int width, int height, int cards) {
  const int rows = (cards + m.columns - 1) / m.columns;
  return m.card_width >= SMALLEST_ROOM_CARD_WIDTH && m.columns * (m.card_width + 2 * m.gap) <= width &&
         rows * (fake_card_height(m) + 2 * m.gap) <= height;
}

TEST(WholeRoomLayout, TheLargestCardsWithWhichTheWholeRoomFitsElseTheSmallestCardScrolling) {
  struct Case {
    const char* description;
    int width, height, cards;
    bool scrolls;
  };
  const Case cases[] = {
      {"6 in a wide view stand in one row", 1875, 838, 6, false},
      {"one computer takes two columns' room", 1875, 838, 1, false},
      {"24 in a full-HD view", 1875, 838, 24, false},
      {"40 in a full-HD view do not fit at the compact card", 1875, 838, 40, true},
      {"12 at 1366 px", 1321, 526, 12, false},
      {"24 at 1366 px scroll", 1321, 526, 24, true},
      {"6 in a short view", 979, 458, 6, true},
      {"3 in a view narrower than the least it lays out for", 300, 400, 3, true},
      {"40 on a large screen", 2500, 1300, 40, false},
      {"no computer is laid out as one", 1321, 526, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const RoomLayout room = whole_room_layout(c.width, c.height, c.cards, fake_card_height);
    EXPECT_EQ(room.scrolls, c.scrolls);
    const int cards = std::max(c.cards, 1);
    // Every width for every column count, the other way round: the largest
    // card that fits is the one chosen.
    int largest = 0;
    for (int columns = 2; columns <= MOST_ROOM_COLUMNS; ++columns) {
      for (int width = 0; width <= c.width; ++width) {
        const CardLayoutMetrics m = card_layout_metrics_in_columns(width, columns);
        if (room_fits(m, c.width, c.height, cards)) largest = std::max(largest, m.card_width);
      }
    }
    if (!c.scrolls) {
      EXPECT_TRUE(room_fits(room.metrics, c.width, c.height, cards));
      EXPECT_EQ(room.metrics.card_width, largest);
    } else {
      EXPECT_EQ(largest, 0);
      // The smallest card, as many across as the width takes.
      EXPECT_GE(room.metrics.card_width, c.width >= 2 * (SMALLEST_ROOM_CARD_WIDTH + 14) ? SMALLEST_ROOM_CARD_WIDTH : 0);
      EXPECT_LT(card_layout_metrics_in_columns(c.width, room.metrics.columns + 1).card_width, SMALLEST_ROOM_CARD_WIDTH);
    }
  }
}

}  // namespace
}  // namespace deskmora
