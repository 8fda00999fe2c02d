#include "agent/windows/turned_frame.h"

#include <cstring>

namespace agent::windows {

BgrxFrame turn_clockwise(const BgrxFrame& frame, int quarter_turns, std::vector<std::uint8_t>& into) {
  const int turns = ((quarter_turns % 4) + 4) % 4;
  const int w = frame.width, h = frame.height;
  const int out_w = turns % 2 == 0 ? w : h;
  const int out_h = turns % 2 == 0 ? h : w;
  into.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  const auto at = [&](int x, int y) {
    return into.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(out_w) + static_cast<std::size_t>(x)) * 4;
  };
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stride);
    if (turns == 0) {
      std::memcpy(at(0, y), row, static_cast<std::size_t>(w) * 4);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      std::uint8_t* to = turns == 1 ? at(h - 1 - y, x) : turns == 2 ? at(w - 1 - x, h - 1 - y) : at(y, w - 1 - x);
      std::memcpy(to, row + static_cast<std::size_t>(x) * 4, 4);
    }
  }
  return BgrxFrame{into.data(), out_w, out_h, out_w * 4};
}

}  // namespace agent::windows
