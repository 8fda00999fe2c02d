// Pictures from a preferred FrameSource (DXGI duplication) while it works,
// from a sure one (GDI) where the system has no such capture or while it
// fails. Plain C++ over FrameSource and an injected clock, so the rules of
// the choice are tested on any system with sources the test scripts.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "agent/steady_clock.h"
#include "agent/windows/frame_source.h"

namespace agent::windows {

// The system has no such capture at all (Wine's DuplicateOutput, a system
// older than Windows 8): it is not asked again.
class CaptureUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the source captured from is gone (duplication's access lost on a
// desktop switch or a mode change): a new one is opened at once.
class CaptureLost : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FallbackFrameSource final : public FrameSource {
 public:
  // Opens the preferred source; throws CaptureUnavailable when the system
  // has none, any other exception when it can't be had just now.
  using Opener = std::function<std::unique_ptr<FrameSource>()>;
  enum class Served { nothing, preferred, fallback };
  // Told of the first grab's source and of each change from one to the
  // other, with the preferred source's failure when the fallback serves.
  using Note = std::function<void(Served now, const std::string& why_fallback)>;

  // After a failure the fallback serves every grab for a while: the first
  // wait is short (a mode change is over in seconds, a UAC prompt soon
  // after), each failure in a row doubles it up to the last, and one good
  // grab starts it over. A try can cost a new device or duplication, which
  // a machine where it keeps failing must not pay on every picture.
  static constexpr double FIRST_WAIT_SECONDS = 1.0;
  static constexpr double LAST_WAIT_SECONDS = 30.0;

  FallbackFrameSource(Opener open_preferred, std::unique_ptr<FrameSource> fallback, SteadyClock clock,
                      Note note = {});

  // The fallback's monitors, whichever source grabs: the numbers a console
  // knows stay the same when the source changes under them.
  std::vector<MonitorArea> monitors() override;
  // From the preferred source when it is open (or opens) and grabs; a lost
  // one is opened again and asked once more in the same grab. Otherwise,
  // and during the wait after a failure, from the fallback, whose failure
  // is the grab's.
  BgrxFrame grab(const MonitorArea& area) override;

  // Which source the last grab came from, and why not the preferred one
  // (empty while it serves).
  Served last_served() const { return served_; }
  const std::string& why_fallback() const { return why_; }

 private:
  BgrxFrame grab_preferred(const MonitorArea& area);
  void preferred_failed(const std::exception& e, bool for_good);
  void serve(Served served);

  Opener open_;
  std::unique_ptr<FrameSource> fallback_;
  SteadyClock clock_;
  Note note_;
  std::unique_ptr<FrameSource> preferred_;  // null until opened, and after it was lost
  bool given_up_ = false;
  double next_try_ = 0;
  double wait_ = FIRST_WAIT_SECONDS;
  bool waiting_ = false;  // next_try_ holds
  Served served_ = Served::nothing;
  std::string why_;
};

}  // namespace agent::windows
