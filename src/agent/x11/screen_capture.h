// Pictures of an X display's monitors: XRandR's monitors (the primary one
// first), read with MIT-SHM (XShmGetImage; plain XGetImage where shared
// memory can't be had), scaled and encoded by FrameEncoder. XDamage tells
// when nothing changed: the same request then gets the same bytes again.
// One connection of its own, one capture at a time.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "agent/frames/frame_encoder.h"

typedef struct _XDisplay Display;

namespace agent::x11 {

struct Monitor {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Monitor&) const = default;
};

class ScreenCapture {
 public:
  // Opens `display_name` (empty: $DISPLAY). Throws std::runtime_error when
  // it can't be opened or its screen isn't 24-bit true colour.
  explicit ScreenCapture(const std::string& display_name);
  ~ScreenCapture();
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // The monitors, the primary one first; the whole screen when RandR names
  // none.
  std::vector<Monitor> monitors();
  // The JPEG of monitor `index`. Throws std::out_of_range for a monitor that
  // isn't there and std::runtime_error when the capture fails.
  std::string capture(int index, int width, int quality);

  // How the last capture went, for tests and benchmarks.
  bool uses_shared_memory() const { return shm_ != nullptr; }
  int encodes() const { return encodes_; }

 private:
  struct SharedImage;
  // Whether anything was drawn since the last call (true without XDamage).
  bool damaged();
  std::vector<Monitor> monitors_locked();
  BgrxFrame grab(const Monitor& m);

  std::mutex lock_;
  Display* display_ = nullptr;
  unsigned long root_ = 0;
  int damage_event_ = -1;  // XDamage's first event number; -1: no XDamage
  unsigned long damage_ = 0;
  std::unique_ptr<SharedImage> shm_;
  void* plain_image_ = nullptr;  // XImage* of the last XGetImage
  FrameEncoder encoder_;
  // What was sent for (monitor, width, quality) since the last damage.
  std::map<std::tuple<int, int, int>, std::pair<Monitor, std::string>> unchanged_;
  int encodes_ = 0;
};

}  // namespace agent::x11
