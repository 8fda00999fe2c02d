// A picture as 8-bit RGB, as a card's thumbnail flows from the JPEG decoder
// through the resampler to a Tk photo (the live view's frames keep 4-byte
// pixels instead: RgbaPicture in imaging.h). Plain data, no Tk, so workers
// may make and pass it freely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace deskmora::ui {

struct Picture {
  int width = 0;
  int height = 0;
  // Rows top to bottom, 3 bytes a pixel (R, G, B), no padding between rows:
  // exactly width * height * 3 bytes.
  std::vector<std::uint8_t> rgb;

  std::size_t row_bytes() const { return static_cast<std::size_t>(width) * 3; }
  bool empty() const { return width <= 0 || height <= 0; }
  // True when the buffer holds exactly the bytes the size calls for.
  bool consistent() const {
    return width > 0 && height > 0 && rgb.size() == row_bytes() * static_cast<std::size_t>(height);
  }
  const std::uint8_t* pixel(int x, int y) const {
    return rgb.data() + static_cast<std::size_t>(y) * row_bytes() + static_cast<std::size_t>(x) * 3;
  }
};

}  // namespace deskmora::ui
