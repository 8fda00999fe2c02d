#include "agent/frames/no_session_picture.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "agent/frames/frame_encoder.h"

namespace agent {

namespace {

constexpr int WIDTH = 1280, HEIGHT = 720;
constexpr std::uint32_t BACKGROUND = 0x262b33, OUTLINE = 0x8a94a3, SEAT = 0x4a5361;

std::vector<std::uint32_t> draw() {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT, BACKGROUND);
  auto fill = [&](int x0, int y0, int x1, int y1, std::uint32_t colour) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) pixels[static_cast<std::size_t>(y) * WIDTH + static_cast<std::size_t>(x)] = colour;
    }
  };
  // A monitor: its frame, its stand and foot.
  const int left = 440, top = 200, right = 840, bottom = 440, line = 12;
  fill(left, top, right, top + line, OUTLINE);
  fill(left, bottom - line, right, bottom, OUTLINE);
  fill(left, top, left + line, bottom, OUTLINE);
  fill(right - line, top, right, bottom, OUTLINE);
  fill(620, bottom, 660, 500, OUTLINE);
  fill(560, 500, 720, 512, OUTLINE);
  // An empty seat on it: a head and shoulders in the dim colour.
  const int cx = 640, cy = 290, r = 36;
  for (int y = cy - r; y <= cy + r; ++y) {
    for (int x = cx - r; x <= cx + r; ++x) {
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
        pixels[static_cast<std::size_t>(y) * WIDTH + static_cast<std::size_t>(x)] = SEAT;
      }
    }
  }
  fill(580, 340, 700, 410, SEAT);
  return pixels;
}

}  // namespace

std::string no_session_picture(int width, int quality) {
  static std::mutex lock;
  static std::map<std::pair<int, int>, std::string> made;
  std::lock_guard<std::mutex> hold(lock);
  auto found = made.find({width, quality});
  if (found != made.end()) return found->second;
  static const std::vector<std::uint32_t> pixels = draw();
  FrameEncoder encoder;
  BgrxFrame frame{reinterpret_cast<const std::uint8_t*>(pixels.data()), WIDTH, HEIGHT, WIDTH * 4};
  std::string jpeg = encoder.encode(frame, width, quality);
  // Consoles ask for a handful of sizes; keep them all.
  if (made.size() < 32) made.emplace(std::make_pair(width, quality), jpeg);
  return jpeg;
}

}  // namespace agent
