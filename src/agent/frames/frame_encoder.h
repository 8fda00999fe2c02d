// A captured frame (32-bit BGRX, as X servers keep a 24-bit screen and as a
// 32-bit GDI bitmap holds one) turned into 4:2:0 planes by TurboJPEG, scaled
// with libswscale's Lanczos to the width asked for and encoded with
// TurboJPEG. Every real desktop sends its pictures through this; no display
// here, so it is measured and tested on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SwsContext;

namespace agent {

struct BgrxFrame {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
};

class FrameEncoder {
 public:
  FrameEncoder();
  ~FrameEncoder();
  FrameEncoder(const FrameEncoder&) = delete;
  FrameEncoder& operator=(const FrameEncoder&) = delete;

  // The frame at `width` pixels (never wider than the frame: the console
  // fits what it gets), the height in proportion, as a 4:2:0 JPEG at
  // `quality` (1..100). Throws std::runtime_error naming the failing call.
  std::string encode(const BgrxFrame& frame, int width, int quality);

  // The scaled size of a width x height frame asked for at `wanted` pixels.
  static void scaled_size(int width, int height, int wanted, int& out_width, int& out_height);

 private:
  // Three 4:2:0 planes in one buffer.
  struct Planes {
    std::vector<std::uint8_t> bytes;
    std::uint8_t* planes[3] = {};
    int strides[3] = {};
    void resize(int width, int height);
  };
  SwsContext* halver_ = nullptr;
  SwsContext* scaler_ = nullptr;
  void* jpeg_ = nullptr;  // tjhandle
  Planes full_, half_, scaled_;
};

}  // namespace agent
