/*
 * Draws a scene into a plain RGB buffer, compresses it to JPEG and can keep the result for
 * repeated requests. render_screen paints from back to front through Canvas, whose drawing all
 * ends in fill, the one place that clips and writes pixels. encode_jpeg then needs only the
 * finished Picture. Drawing and encoding share no data between threads, as each thread has its own
 * compressor; StillScreen is the part with shared state and guards it with a mutex.
 */
#include "tools/agent_sim/screen_renderer.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "lan_protocol/utf8.h"
#include "tools/agent_sim/bitmap_font.h"

namespace agent_sim {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// Hue is in degrees and may exceed 360, so callers can add offsets freely, but it must not be
// negative because fmod keeps the sign. For hsv(200, 0.6, 0.6), c is 0.36, x is 0.24 and m is
// 0.24; the 180 to 240 sector gives green x and blue c, so the result is 61, 122, 153.
Rgb hsv(double h, double s, double v) {
  h = std::fmod(h, 360.0);
  double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  if (h < 60) r = c, g = x;
  else if (h < 120) r = x, g = c;
  else if (h < 180) g = c, b = x;
  else if (h < 240) g = x, b = c;
  else if (h < 300) r = x, b = c;
  else r = c, b = x;
  // Adding 0.5 rounds to the nearest step. The clamp comes before the cast because converting an
  // out-of-range double to an integer type is undefined.
  auto to8 = [](double f) { return static_cast<std::uint8_t>(std::clamp(f * 255.0 + 0.5, 0.0, 255.0)); };
  return {to8(r + m), to8(g + m), to8(b + m)};
}

// Borrows the Picture, which must outlive it and already have its buffer at full size: drawing
// overwrites bytes and never grows the string.
class Canvas {
 public:
  explicit Canvas(Picture& p) : p_(p) {}

  void fill(int x0, int y0, int w, int h, Rgb c) {
    // The right and bottom edges are worked out before x0 and y0 are clamped, so a part outside
    // the picture is cut off, not pushed inside: x0 = -3 with w = 10 paints columns 0 to 6.
    int x1 = std::min(p_.width, x0 + w), y1 = std::min(p_.height, y0 + h);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    for (int y = y0; y < y1; ++y) {
      char* row = p_.rgb.data() + (static_cast<std::size_t>(y) * p_.width + x0) * 3;
      for (int x = x0; x < x1; ++x) {
        *row++ = static_cast<char>(c.r);
        *row++ = static_cast<char>(c.g);
        *row++ = static_cast<char>(c.b);
      }
    }
  }

  // Built from one horizontal strip per row. With radius 8 the middle row has half = 8 and is 17
  // pixels wide, while the top and bottom rows have half = 0 and are one pixel.
  void disc(int cx, int cy, int radius, Rgb c) {
    for (int dy = -radius; dy <= radius; ++dy) {
      int half = static_cast<int>(std::sqrt(static_cast<double>(radius * radius - dy * dy)));
      fill(cx - half, cy + dy, 2 * half + 1, 1, c);
    }
  }

  // Draws UTF-8 text; returns the x after it. Stops at `max_x`.
  int text(int x, int y, const std::string& s, int scale, Rgb c, int max_x = 1 << 30) {
    std::size_t pos = 0;
    // Each cell has one blank column after the glyph; text_width counts cells the same way, and
    // centring depends on the two agreeing.
    int advance = (GLYPH_WIDTH + 1) * scale;
    while (pos < s.size()) {
      char32_t cp = lan_protocol::utf8::decode(s, pos);
      // Combining marks are neither drawn nor given a cell. decode has already moved pos past the
      // mark, so the loop still advances.
      if (is_combining(cp)) continue;
      // Tests the whole cell before drawing, so text is cut between characters and never through
      // one.
      if (x + advance > max_x) break;
      if (const std::uint8_t* cols = glyph_columns(cp)) {
        for (int col = 0; col < GLYPH_WIDTH; ++col) {
          for (int row = 0; row < GLYPH_HEIGHT; ++row) {
            if (cols[col] & (1u << row)) fill(x + col * scale, y + row * scale, scale, scale, c);
          }
        }
      } else if (cp != '\n' && cp != '\t') {
        // A character the font lacks: a hollow box of the glyph's size.
        fill(x, y + scale, GLYPH_WIDTH * scale, scale, c);
        fill(x, y + (GLYPH_HEIGHT - 1) * scale, GLYPH_WIDTH * scale, scale, c);
        fill(x, y + scale, scale, (GLYPH_HEIGHT - 1) * scale, c);
        fill(x + (GLYPH_WIDTH - 1) * scale, y + scale, scale, (GLYPH_HEIGHT - 1) * scale, c);
      }
      // A newline or tab without a glyph reaches this point undrawn and still takes a cell, so
      // text stays on one line.
      x += advance;
    }
    return x;
  }

  int text_width(const std::string& s, int scale) {
    std::size_t pos = 0;
    int n = 0;
    while (pos < s.size()) {
      if (!is_combining(lan_protocol::utf8::decode(s, pos))) ++n;
    }
    return n * (GLYPH_WIDTH + 1) * scale;
  }

 private:
  Picture& p_;
};

// Local time, not UTC. localtime_r fills the caller's own tm, where localtime would share one
// between threads that draw at once.
std::string clock_text(double wall) {
  std::time_t t = static_cast<std::time_t>(wall);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

}  // namespace

Picture render_screen(const ScreenScene& scene, int width) {
  Picture p;
  p.width = std::clamp(width, 160, 3840);
  // Clearing the lowest bit makes the height even: width 500 gives 281 and then 280.
  p.height = std::max(90, (p.width * 9 / 16) & ~1);
  p.rgb.assign(static_cast<std::size_t>(p.width) * p.height * 3, '\0');
  Canvas cv(p);
  const int W = p.width, H = p.height;
  // Whole steps keep the bitmap font sharp: 1 below width 640, 4 at 1280. Most sizes and gaps
  // below are multiples of s, so the layout grows with the picture.
  const int s = std::max(1, W / 320);  // font scale
  const int line = (GLYPH_HEIGHT + 3) * s;
  const Rgb white{240, 240, 240}, dark{20, 24, 32};

  // A locked screen returns early, so no window, banner or remote pointer shows through.
  if (scene.locked) {
    cv.fill(0, 0, W, H, Rgb{18, 22, 40});
    int big = s * 2;
    std::string title = "SCREEN LOCKED";
    cv.text((W - cv.text_width(title, big)) / 2, H / 3, title, big, Rgb{255, 200, 80});
    std::string msg = scene.lock_message.empty() ? "(no message)" : scene.lock_message;
    // A message wider than the screen would get a negative x and lose its beginning; max starts it
    // at the left margin and max_x cuts its end instead.
    cv.text(std::max(4, (W - cv.text_width(msg, s)) / 2), H / 3 + 3 * line, msg, s, white, W - 4);
    cv.text(4 * s, H - line, scene.computer_name + "  " + clock_text(scene.wall_time), s, Rgb{150, 150, 170});
    return p;
  }

  // Wallpaper: a vertical gradient in the agent's colour.
  for (int y = 0; y < H; ++y) cv.fill(0, y, W, 1, hsv(scene.hue + scene.monitor * 40, 0.55, 0.35 + 0.4 * y / H));
  // Desktop icons.
  for (int i = 0; i < 4; ++i) cv.fill(6 * s, (8 + i * 28) * s, 16 * s, 16 * s, hsv(scene.hue + 90 * i, 0.4, 0.9));

  // A window with the computer's details.
  int wx = W / 6, wy = H / 7, ww = W * 2 / 3, wh = H / 2;
  cv.fill(wx + 3 * s, wy + 3 * s, ww, wh, Rgb{0, 0, 0});
  cv.fill(wx, wy, ww, wh, Rgb{236, 238, 242});
  cv.fill(wx, wy, ww, line + 2 * s, hsv(scene.hue, 0.6, 0.6));
  cv.text(wx + 3 * s, wy + 2 * s, scene.computer_name + " - " + scene.address, s, white, wx + ww);
  int ty = wy + line + 5 * s;
  int tx = wx + 4 * s;
  std::string who = scene.student_latin.empty() ? "Waiting for login" : "Student: " + scene.student_latin;
  cv.text(tx, ty, who, s, dark, wx + ww);
  cv.text(tx, ty + line, "Monitor " + std::to_string(scene.monitor + 1) + " of " +
                             std::to_string(scene.monitor_count), s, dark, wx + ww);
  // Each line has a fixed row, so the typed text stays in place whether or not this one is drawn.
  if (scene.remote_active) cv.text(tx, ty + 2 * line, "Remote assistance active", s, Rgb{190, 40, 40}, wx + ww);
  if (!scene.typed_text.empty()) cv.text(tx, ty + 3 * line, "> " + scene.typed_text, s, Rgb{20, 90, 30}, wx + ww);

  // Something that moves between frames: a ball going to and fro.
  double t = scene.phase + scene.number * 0.37;
  // A triangle wave with a period of 6 seconds: f is 1 at t = 0, 0 at t = 3 and 1 again at t = 6.
  // The offset from scene.number puts different agents at different points of the swing.
  double f = std::fabs(std::fmod(t / 3.0, 2.0) - 1.0);
  int r = 8 * s;
  cv.disc(wx + r + static_cast<int>(f * (ww - 2 * r)), wy + wh - r - 3 * s, r, hsv(scene.hue + 180, 0.8, 0.9));

  // The banner of the last message.
  if (!scene.banner.empty()) {
    cv.fill(0, 0, W, line + 4 * s, Rgb{250, 215, 80});
    cv.text(4 * s, 2 * s, "Message: " + scene.banner, s, dark, W - 4 * s);
  }

  // Taskbar with the clock.
  cv.fill(0, H - line - 4 * s, W, line + 4 * s, Rgb{30, 34, 44});
  cv.fill(2 * s, H - line - 2 * s, line, line, hsv(scene.hue, 0.7, 0.9));
  std::string clock = clock_text(scene.wall_time);
  cv.text(W - cv.text_width(clock, s) - 4 * s, H - line - s, clock, s, white);

  // The remote pointer: an arrow-ish wedge at the teacher's position.
  if (scene.remote_active) {
    // Scaling by W - 1 keeps position 1.0 on the last column: 1279 for a width of 1280.
    int px = static_cast<int>(std::clamp(scene.pointer_x, 0.0, 1.0) * (W - 1));
    int py = static_cast<int>(std::clamp(scene.pointer_y, 0.0, 1.0) * (H - 1));
    for (int i = 0; i < 12 * s; ++i) cv.fill(px, py + i, i / 2 + 1, 1, Rgb{255, 255, 255});
  }
  return p;
}

std::string encode_jpeg(const Picture& picture, int quality) {
  // One compressor per thread: handles are not thread-safe and costly to make.
  thread_local struct Handle {
    tjhandle h = tjInitCompress();
    ~Handle() {
      if (h != nullptr) tjDestroy(h);
    }
  } handle;
  // The handle is created once per thread, so after a failed start every later call on that thread
  // throws here too.
  if (handle.h == nullptr) throw std::runtime_error("tjInitCompress failed");
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With out null and size 0, TurboJPEG allocates the buffer itself, which is why tjFree must
  // release it. The pitch of 0 says that rows follow each other without padding, as render_screen
  // lays them out.
  int rc = tjCompress2(handle.h, reinterpret_cast<const unsigned char*>(picture.rgb.data()), picture.width, 0,
                       picture.height, TJPF_RGB, &out, &size, TJSAMP_420, std::clamp(quality, 1, 100),
                       TJFLAG_FASTDCT);
  if (rc != 0) {
    if (out != nullptr) tjFree(out);
    throw std::runtime_error(std::string("tjCompress2: ") + tjGetErrorStr2(handle.h));
  }
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  return jpeg;
}

// Keeps at most one picture per monitor, width and quality; a changed scene overwrites its entry.
std::string StillScreen::picture(const ScreenScene& scene, int width, int quality,
                                 const std::function<std::string(const ScreenScene&)>& encode) {
  constexpr std::size_t kMostKept = 16;  // a few widths of a few monitors
  // Clock and phase differ on every request, so they are zeroed before comparing; otherwise no
  // kept picture would ever match.
  ScreenScene timeless = scene;
  timeless.wall_time = 0;
  timeless.phase = 0;
  // Held while encoding as well, so two simultaneous requests for a new picture get the same bytes
  // and not two with different clocks. The price is that other requests to this object wait
  // meanwhile.
  std::lock_guard<std::mutex> hold(lock_);
  auto same_request = [&](const Kept& k) {
    return k.scene.monitor == scene.monitor && k.width == width && k.quality == quality;
  };
  auto found = std::find_if(kept_.begin(), kept_.end(), same_request);
  if (found != kept_.end() && found->scene == timeless) return found->jpeg;
  // encode gets the real scene, so the picture shows the time at which it was drawn. It runs
  // before kept_ is touched, so an exception leaves the kept entries as they were.
  std::string jpeg = encode(scene);
  if (found == kept_.end()) {
    // Drops the entry inserted first, even if it was used recently. The erase invalidates found,
    // which the insert then sets anew.
    if (kept_.size() >= kMostKept) kept_.erase(kept_.begin());
    found = kept_.insert(kept_.end(), Kept{});
  }
  found->scene = timeless;
  found->width = width;
  found->quality = quality;
  found->jpeg = jpeg;
  return jpeg;
}

}  // namespace agent_sim
