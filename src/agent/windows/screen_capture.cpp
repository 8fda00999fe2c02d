#include "agent/windows/screen_capture.h"

#include <cstring>
#include <stdexcept>

namespace agent::windows {

ScreenCapture::ScreenCapture(std::unique_ptr<FrameSource> source) : source_(std::move(source)) {}

std::vector<MonitorArea> ScreenCapture::monitors() {
  std::lock_guard<std::mutex> hold(lock_);
  return source_->monitors();
}

bool ScreenCapture::changed(const BgrxFrame& frame, Last& last) {
  const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
  const std::size_t size = row * static_cast<std::size_t>(frame.height);
  bool same = last.width == frame.width && last.height == frame.height && last.pixels.size() == size;
  for (int y = 0; same && y < frame.height; ++y) {
    same = std::memcmp(frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stride),
                       last.pixels.data() + static_cast<std::size_t>(y) * row, row) == 0;
  }
  if (same) return false;
  last.width = frame.width;
  last.height = frame.height;
  last.pixels.resize(size);
  for (int y = 0; y < frame.height; ++y) {
    std::memcpy(last.pixels.data() + static_cast<std::size_t>(y) * row,
                frame.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.stride), row);
  }
  last.jpegs.clear();
  return true;
}

std::size_t ScreenCapture::kept_encodings(int monitor) {
  std::lock_guard<std::mutex> hold(lock_);
  auto found = last_.find(monitor);
  return found == last_.end() ? 0 : found->second.jpegs.size();
}

std::string ScreenCapture::capture(int monitor, int width, int quality) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::vector<MonitorArea> areas = source_->monitors();
  if (monitor < 0 || static_cast<std::size_t>(monitor) >= areas.size()) {
    throw std::out_of_range("no monitor " + std::to_string(monitor));
  }
  const BgrxFrame frame = source_->grab(areas[static_cast<std::size_t>(monitor)]);
  Last& last = last_[monitor];
  changed(frame, last);
  if (last.jpegs.size() >= KEPT_SIZES && last.jpegs.count({width, quality}) == 0) last.jpegs.clear();
  auto [kept, fresh] = last.jpegs.try_emplace({width, quality});
  if (fresh) {
    // Encoded from the kept copy: the same pixels the comparison saw.
    const BgrxFrame copy{last.pixels.data(), last.width, last.height, last.width * 4};
    try {
      kept->second = encoder_.encode(copy, width, quality);
    } catch (...) {
      last.jpegs.erase(kept);
      throw;
    }
    ++encodes_;
  }
  return kept->second;
}

}  // namespace agent::windows
