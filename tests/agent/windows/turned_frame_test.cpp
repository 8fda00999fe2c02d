// A frame turned by quarter turns: where each corner goes, on a frame whose
// rows are padded, and that four single turns give the frame back.
#include "agent/windows/turned_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace agent::windows {
namespace {

// A 3 x 2 frame, each pixel's blue byte its own number (row by row), with
// padded rows; the other bytes say nothing.
struct Numbered {
  static constexpr int W = 3, H = 2, STRIDE = W * 4 + 8;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(STRIDE * H, 0xee);
  Numbered() {
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) bytes[static_cast<std::size_t>(y * STRIDE + x * 4)] = static_cast<std::uint8_t>(y * W + x);
    }
  }
  BgrxFrame frame() const { return BgrxFrame{bytes.data(), W, H, STRIDE}; }
};

std::vector<int> numbers_of(const BgrxFrame& f) {
  std::vector<int> out;
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) out.push_back(f.pixels[static_cast<std::size_t>(y * f.stride + x * 4)]);
  }
  return out;
}

struct Turn {
  const char* description;
  int quarter_turns;
  int width, height;
  std::vector<int> numbers;  // row by row
};

// The frame:  0 1 2
//             3 4 5
const Turn TURNS[] = {
    {"none", 0, 3, 2, {0, 1, 2, 3, 4, 5}},
    {"one clockwise: the top-left goes to the top-right", 1, 2, 3, {3, 0, 4, 1, 5, 2}},
    {"half", 2, 3, 2, {5, 4, 3, 2, 1, 0}},
    {"three clockwise: the top-left goes to the bottom-left", 3, 2, 3, {2, 5, 1, 4, 0, 3}},
    {"four is none", 4, 3, 2, {0, 1, 2, 3, 4, 5}},
    {"minus one is three", -1, 2, 3, {2, 5, 1, 4, 0, 3}},
};

TEST(TurnedFrame, EachTurnPutsEveryPixelWhereItBelongs) {
  const Numbered n;
  for (const Turn& t : TURNS) {
    std::vector<std::uint8_t> into;
    const BgrxFrame turned = turn_clockwise(n.frame(), t.quarter_turns, into);
    EXPECT_EQ(turned.width, t.width) << t.description;
    EXPECT_EQ(turned.height, t.height) << t.description;
    EXPECT_EQ(turned.stride, t.width * 4) << t.description;
    EXPECT_EQ(turned.pixels, into.data()) << t.description;
    EXPECT_EQ(numbers_of(turned), t.numbers) << t.description;
  }
}

TEST(TurnedFrame, FourSingleTurnsGiveTheFrameBackWholePixels) {
  const Numbered n;
  std::vector<std::uint8_t> a, b;
  BgrxFrame f = n.frame();
  for (int i = 0; i < 4; ++i) {
    std::vector<std::uint8_t>& into = i % 2 == 0 ? a : b;
    f = turn_clockwise(f, 1, into);
  }
  ASSERT_EQ(f.width, Numbered::W);
  ASSERT_EQ(f.height, Numbered::H);
  // Whole pixels moved, not only their first byte.
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(f.pixels[static_cast<std::size_t>(y * f.stride + x * 4 + c)],
                  n.bytes[static_cast<std::size_t>(y * Numbered::STRIDE + x * 4 + c)]);
      }
    }
  }
}

}  // namespace
}  // namespace agent::windows
