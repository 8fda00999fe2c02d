// Frames through DXGI Desktop Duplication: one duplication per output
// (IDXGIOutput1::DuplicateOutput), the desktop image copied into a staging
// texture and its mapped rows into the frame, turned to the desktop's
// orientation on a rotated monitor. Much cheaper than GDI on a busy
// screen, but only where the system has it: desktop_frame_source() puts GDI
// behind it (fallback_frame_source.h).
#pragma once

#include <memory>
#include <vector>

#include "agent/windows/fallback_frame_source.h"
#include "agent/windows/frame_source.h"

namespace agent::windows {

class DxgiFrameSource final : public FrameSource {
 public:
  // Every adapter's outputs on the desktop, with a device for each adapter
  // that has one. Throws CaptureUnavailable when the system has no
  // duplication (no DXGI 1.2, no output), std::runtime_error naming the
  // failing call otherwise.
  DxgiFrameSource();
  ~DxgiFrameSource() override;
  DxgiFrameSource(const DxgiFrameSource&) = delete;
  DxgiFrameSource& operator=(const DxgiFrameSource&) = delete;

  std::vector<MonitorArea> monitors() override;
  // The output showing `area` (its duplication made at its first grab):
  // the frame that came since the last grab, else the last one again.
  // Throws CaptureLost when the duplication's access is lost, its device
  // removed or no output shows `area` (a monitor plugged in since),
  // CaptureUnavailable when DuplicateOutput says the system can't,
  // std::runtime_error for other failures (the secure desktop's
  // E_ACCESSDENIED, no first frame yet).
  BgrxFrame grab(const MonitorArea& area) override;

 private:
  struct Output;
  std::vector<std::unique_ptr<Output>> outputs_;
};

// The Windows desktop's frame source: duplication while it works, GDI where
// the system has none (Wine) and for a while after each failure. Says on
// stderr which one serves, and why GDI does.
std::unique_ptr<FallbackFrameSource> desktop_frame_source();

}  // namespace agent::windows
