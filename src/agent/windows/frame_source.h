// Where the Windows desktop's pictures come from: the monitors and a frame
// of one. GDI (gdi_frame_source.h) reads every system, Wine included; DXGI
// Desktop Duplication, where the system has it, is another FrameSource
// behind the same two calls.
#pragma once

#include <vector>

#include "agent/frames/frame_encoder.h"

namespace agent::windows {

// A monitor in virtual-screen coordinates.
struct MonitorArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The monitors now, the primary one first; at least one.
  virtual std::vector<MonitorArea> monitors() = 0;
  // What `area` shows now, as BGRX rows; valid until the next grab. Throws
  // std::runtime_error naming the failing call.
  virtual BgrxFrame grab(const MonitorArea& area) = 0;
};

}  // namespace agent::windows
