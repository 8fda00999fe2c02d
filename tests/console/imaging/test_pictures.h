// Pictures made from generated pixels for the imaging tests, and JPEGs of
// them made with TurboJPEG's own encoder.
#pragma once

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "console/ui/imaging.h"
#include "console/ui/picture.h"

namespace deskmora::testing {

using ui::Picture;
using ui::Rgb;

inline Picture make_picture(int width, int height, const std::function<Rgb(int, int)>& colour) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb c = colour(x, y);
      picture.rgb[i++] = c.r;
      picture.rgb[i++] = c.g;
      picture.rgb[i++] = c.b;
    }
  }
  return picture;
}

inline Picture solid(int width, int height, Rgb colour) {
  return make_picture(width, height, [colour](int, int) { return colour; });
}

// Something like a desktop: a smooth wallpaper, window blocks and rows of
// small dark strokes standing in for text.
inline Picture desktop(int width, int height) {
  return make_picture(width, height, [width, height](int x, int y) {
    auto u8 = [](double v) { return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v, 0), 255))); };
    Rgb c{u8(30 + 60.0 * y / height), u8(80 + 90.0 * x / width), u8(160 + 60.0 * (x + y) / (width + height))};
    const bool in_window = x > width / 8 && x < width * 5 / 8 && y > height / 6 && y < height * 3 / 4;
    if (in_window) {
      c = {236, 238, 242};
      const int line = (y - height / 6) % 14;
      if (y < height / 6 + 18) {
        c = {40, 70, 120};
      } else if (line > 3 && line < 11 && ((x * 7 + y * 3) % 11) < 6) {
        c = {20, 20, 28};
      }
    }
    return c;
  });
}

inline std::string encode_jpeg(const Picture& picture, int quality, int subsampling = TJSAMP_420) {
  tjhandle handle = tjInitCompress();
  if (handle == nullptr) throw std::runtime_error("tjInitCompress failed");
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(handle, picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, &out, &size,
                       subsampling, quality, 0);
  std::string bytes;
  if (rc == 0) bytes.assign(reinterpret_cast<const char*>(out), size);
  std::string error = rc == 0 ? std::string() : tjGetErrorStr2(handle);
  tjFree(out);
  tjDestroy(handle);
  if (rc != 0) throw std::runtime_error("tjCompress2: " + error);
  return bytes;
}

inline int channel_distance(const std::uint8_t* a, Rgb b) {
  return std::max({std::abs(a[0] - b.r), std::abs(a[1] - b.g), std::abs(a[2] - b.b)});
}

// Mean absolute difference over all bytes of two pictures of one size.
inline double mean_abs_difference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) throw std::invalid_argument("sizes differ");
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
  return sum / static_cast<double>(a.rgb.size());
}

}  // namespace deskmora::testing
