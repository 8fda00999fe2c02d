// Frames through GDI: the monitors from EnumDisplayMonitors, their pixels
// copied by BitBlt from the screen's DC into a 32-bit top-down DIB section
// (BGRX rows, as the encoder reads them). Slower than duplication, but the
// one way that works everywhere, Wine and remote sessions included.
#pragma once

#include <mutex>

#include "agent/windows/frame_source.h"

namespace agent::windows {

class GdiFrameSource final : public FrameSource {
 public:
  GdiFrameSource() = default;
  ~GdiFrameSource() override;
  GdiFrameSource(const GdiFrameSource&) = delete;
  GdiFrameSource& operator=(const GdiFrameSource&) = delete;

  std::vector<MonitorArea> monitors() override;
  BgrxFrame grab(const MonitorArea& area) override;

 private:
  void release();

  void* bitmap_ = nullptr;  // HBITMAP, kept from one grab to the next of the same size
  void* memory_dc_ = nullptr;  // HDC
  void* bits_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace agent::windows
