// Where the Windows desktop's pictures come from: the monitors and a frame
// of one. GDI (gdi_frame_source.h) reads every system, Wine included; DXGI
// Desktop Duplication (dxgi_frame_source.h), where the system has it, is
// another FrameSource behind the same two calls.
#pragma once

#include <algorithm>
#include <vector>

#include "agent/frames/frame_encoder.h"

namespace agent::windows {

// A monitor in virtual-screen coordinates.
struct MonitorArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
};

// The primary first, the others left to right, then top to bottom: the
// same numbers from one call to the next, whichever source lists them.
inline void order_monitors(std::vector<MonitorArea>& list) {
  std::stable_sort(list.begin(), list.end(), [](const MonitorArea& a, const MonitorArea& b) {
    if (a.primary != b.primary) return a.primary;
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  });
}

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
