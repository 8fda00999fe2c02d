// The picture the imaging benchmarks work on, so their figures compare: a
// desktop of smooth wallpaper, a window with a title bar and lines of text
// made of small glyph-like strokes, and a task bar; and its JPEG as an
// agent sends it (4:2:0).
#pragma once

#include <turbojpeg.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "console/ui/picture.h"

namespace bench {

inline deskmora::ui::Picture desktop(int width, int height) {
  deskmora::ui::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  const double s = width / 640.0;
  auto u8 = [](double v) { return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v, 0), 255))); };
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      double r = 20 + 70.0 * y / height, g = 60 + 100.0 * x / width, b = 150 + 80.0 * (x + y) / (width + height);
      const bool window = x > 70 * s && x < 470 * s && y > 50 * s && y < 300 * s;
      const bool taskbar = y > height - 22 * s;
      if (window) {
        r = g = b = 244;
        const int line = static_cast<int>((y - 80 * s) / (12 * s));
        const double in_line = std::fmod(y - 80 * s, 12 * s) / s;
        if (y < 72 * s) {
          r = 45, g = 85, b = 150;
        } else if (line >= 0 && line < 17 && in_line > 2 && in_line < 9 && x < (440 - (line * 37) % 150) * s) {
          const int glyph = static_cast<int>((x - 70 * s) / (6 * s));
          const double in_glyph = std::fmod(x - 70 * s, 6 * s) / s;
          if (glyph % 7 != 6 && in_glyph > 1 && in_glyph < 4.5 && ((glyph * 31 + line * 17 + static_cast<int>(in_line)) % 5) != 0) {
            r = g = b = 30;
          }
        }
      } else if (taskbar) {
        r = 25, g = 30, b = 40;
      }
      const double jitter = static_cast<double>(noise >> 28) - 7.5;  // camera-free but not flat
      std::uint8_t* p = picture.rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
      p[0] = u8(r + jitter * 0.3);
      p[1] = u8(g + jitter * 0.3);
      p[2] = u8(b + jitter * 0.3);
    }
  }
  return picture;
}

inline std::string encode_jpeg(const deskmora::ui::Picture& picture, int quality) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (handle == nullptr || tjCompress2(handle, picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, &out,
                                       &size, TJSAMP_420, quality, 0) != 0) {
    throw std::runtime_error(std::string("tjCompress2: ") + tjGetErrorStr2(handle));
  }
  std::string bytes(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

}  // namespace bench
