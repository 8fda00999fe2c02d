// Draws a desktop-like picture of one simulated computer's monitor and
// encodes it as JPEG (TurboJPEG).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace agent_sim {

// What the picture shows; copied out of the agent's state.
struct ScreenScene {
  int number = 1;  // the agent's number, for colours and phase
  int hue = 200;
  std::string computer_name;
  std::string address;
  std::string student_latin;  // empty: the login screen
  int monitor = 0;
  int monitor_count = 1;
  bool locked = false;
  std::string lock_message;
  std::string banner;  // the last message, while it is shown
  bool remote_active = false;
  double pointer_x = 0.5, pointer_y = 0.5;
  std::string typed_text;
  double wall_time = 0;  // Unix seconds, for the clock
  double phase = 0;      // monotonic seconds, for what moves

  bool operator==(const ScreenScene&) const = default;
};

// Width clamped to 160..3840; height 9/16 of it (even). RGB, 3 bytes a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::string rgb;
};

Picture render_screen(const ScreenScene& scene, int width);

// JPEG at `quality` (1..100), 4:2:0. Throws std::runtime_error when
// TurboJPEG fails.
std::string encode_jpeg(const Picture& picture, int quality);

// The screen of a student who reads or has a locked screen: the same bytes
// for the same width, quality and monitor for as long as nothing visible
// changes (login, logout, lock, a message, remote input). The clock and the
// moving ball stay as they were when the picture was drawn.
class StillScreen {
 public:
  // The kept bytes when `scene` shows what they were drawn from (its clock
  // and phase aside); otherwise `encode(scene)`, kept for the next request.
  std::string picture(const ScreenScene& scene, int width, int quality,
                      const std::function<std::string(const ScreenScene&)>& encode);

 private:
  struct Kept {
    ScreenScene scene;  // with wall_time and phase zeroed
    int width = 0, quality = 0;
    std::string jpeg;
  };
  std::mutex lock_;
  std::vector<Kept> kept_;  // one per monitor, width and quality asked for
};

}  // namespace agent_sim
