// The Windows desktop's screens: a frame of the monitor asked for from its
// FrameSource, scaled and encoded by FrameEncoder. GDI tells nothing of what
// changed, so the frame itself is compared with the last one of that
// monitor: the same pixels at the same width and quality give the same bytes
// again without an encode (the console's same-bytes skip then costs it
// nothing either).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "agent/frames/frame_encoder.h"
#include "agent/windows/frame_source.h"

namespace agent::windows {

class ScreenCapture {
 public:
  explicit ScreenCapture(std::unique_ptr<FrameSource> source);

  std::vector<MonitorArea> monitors();
  // A JPEG of `monitor` (0: the primary). Throws std::out_of_range for a
  // monitor that isn't there, std::runtime_error when capture fails.
  std::string capture(int monitor, int width, int quality);

  // Encodings kept per monitor for pictures of the same pixels: a card's
  // and a live view's size with room to spare.
  static constexpr std::size_t KEPT_SIZES = 4;

  // For tests: how many captures were encoded rather than sent again.
  int encodes() const { return encodes_; }
  // For tests: the encodings kept for `monitor`'s current pixels.
  std::size_t kept_encodings(int monitor);

 private:
  struct Last {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // tight rows
    // (width, quality) -> bytes of these pixels; a few at most, since a
    // console asking for ever other sizes must not fill the memory.
    std::map<std::pair<int, int>, std::string> jpegs;
  };
  // Copies `frame` into `last` unless it holds the same; true when it did.
  static bool changed(const BgrxFrame& frame, Last& last);

  std::mutex lock_;
  std::unique_ptr<FrameSource> source_;
  FrameEncoder encoder_;
  std::map<int, Last> last_;  // by monitor
  int encodes_ = 0;
};

}  // namespace agent::windows
