// The X11 agent's screen path on a 1920 x 1080 desktop: capture (MIT-SHM),
// Lanczos scaling and JPEG encoding into a 640 px q50 thumbnail and a
// 1600 px q65 live frame, each frame after a small drawing so XDamage can't
// spare the work; and the same frame of an undrawn desktop (the bytes kept).
// --input-latency N times N typed characters from the injector's call to the
// key press arriving at a window (another client), and prints the p50/p99.
// With --ffmpeg N, ffmpeg's x11grab + scale + mjpeg does N frames of each on
// the same display in the same run, and the CPU per frame of both is printed.
// Run under an X server of that size, e.g.
//   xvfb-run -s '-screen 0 1920x1080x24' build/bench_agent_capture --ffmpeg 150
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "agent/x11/input_injector.h"
#include "agent/x11/screen_capture.h"
#include "lan_protocol/json_reader.h"
#include "desktop_picture.h"

namespace {

Display* g_display = nullptr;
Window g_window = 0;
GC g_gc = nullptr;

// The benchmark desktop in a window over the whole screen.
void show_desktop() {
  g_display = XOpenDisplay(nullptr);
  if (g_display == nullptr) throw std::runtime_error("no X display");
  const int screen = DefaultScreen(g_display);
  const int w = DisplayWidth(g_display, screen), h = DisplayHeight(g_display, screen);
  deskmora::ui::Picture picture = bench::desktop(w, h);
  std::vector<char> bgrx(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (std::size_t i = 0, n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h); i < n; ++i) {
    bgrx[i * 4] = static_cast<char>(picture.rgb[i * 3 + 2]);
    bgrx[i * 4 + 1] = static_cast<char>(picture.rgb[i * 3 + 1]);
    bgrx[i * 4 + 2] = static_cast<char>(picture.rgb[i * 3]);
  }
  XSetWindowAttributes a{};
  a.override_redirect = True;
  g_window = XCreateWindow(g_display, RootWindow(g_display, screen), 0, 0, static_cast<unsigned>(w),
                           static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect,
                           &a);
  XMapRaised(g_display, g_window);
  g_gc = XCreateGC(g_display, g_window, 0, nullptr);
  XImage* image = XCreateImage(g_display, DefaultVisual(g_display, screen), 24, ZPixmap, 0, bgrx.data(),
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  XPutImage(g_display, g_window, g_gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  image->data = nullptr;
  XDestroyImage(image);
  XSync(g_display, False);
}

// A small square that moves: the desktop has changed.
void draw_change(int step) {
  XSetForeground(g_display, g_gc, 0x102030u + static_cast<unsigned>(step % 200));
  XFillRectangle(g_display, g_window, g_gc, 100 + (step * 37) % 1600, 100 + (step * 13) % 800, 24, 16);
  XSync(g_display, False);
}

void BM_CaptureChanged(benchmark::State& state) {
  agent::x11::ScreenCapture capture("");
  const int width = static_cast<int>(state.range(0)), quality = static_cast<int>(state.range(1));
  int step = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    draw_change(step++);
    bytes = capture.capture(0, width, quality).size();
  }
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CaptureChanged)->Args({640, 50})->Args({1600, 65})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_CaptureStill(benchmark::State& state) {
  agent::x11::ScreenCapture capture("");
  capture.capture(0, 640, 50);
  for (auto _ : state) benchmark::DoNotOptimize(capture.capture(0, 640, 50));
}
BENCHMARK(BM_CaptureStill)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ffmpeg's CPU per frame for `frames` frames at `width` px and mjpeg q:v.
double ffmpeg_ms_per_frame(int frames, int width, int qscale) {
  const char* display = std::getenv("DISPLAY");
  const std::string command = "ffmpeg -nostdin -loglevel error -f x11grab -draw_mouse 0 -framerate 30 -video_size "
                              "1920x1080 -i " + std::string(display) + " -frames:v " + std::to_string(frames) +
                              " -vf scale=" + std::to_string(width) +
                              ":-2:flags=lanczos,format=yuvj420p -c:v mjpeg -q:v " + std::to_string(qscale) +
                              " -f null -";
  const double before = children_cpu_seconds();
  if (std::system(command.c_str()) != 0) return -1;
  return (children_cpu_seconds() - before) * 1000 / frames;
}

// Milliseconds from inject() to the KeyPress read by a window of another
// connection, for `count` characters (Latin, then Thai through a lent key).
void input_latency(int count) {
  Display* d = XOpenDisplay(nullptr);
  const int screen = DefaultScreen(d);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = KeyPressMask;
  Window w = XCreateWindow(d, RootWindow(d, screen), 0, 0, 200, 200, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWEventMask, &a);
  XMapRaised(d, w);
  XSync(d, False);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  agent::x11::InputInjector injector("");
  const agent::x11::Monitor monitor{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
  for (const char* text : {"a", "ก"}) {
    const lan_protocol::Object event =
        *lan_protocol::read_json_object(std::string("{\"action\":\"text\",\"text\":\"") + text + "\"}");
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
      const auto start = std::chrono::steady_clock::now();
      injector.inject(monitor, event);
      XEvent e;
      do {
        XNextEvent(d, &e);
      } while (e.type != KeyPress);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("input %s: p50 %.3f ms, p99 %.3f ms over %d characters\n", text, ms[ms.size() / 2],
                ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], count);
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
}

}  // namespace

int main(int argc, char** argv) {
  int ffmpeg_frames = 0, latency_events = 0;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ffmpeg") == 0 && i + 1 < argc) {
      ffmpeg_frames = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--input-latency") == 0 && i + 1 < argc) {
      latency_events = std::atoi(argv[++i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  show_desktop();
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  if (ffmpeg_frames > 0) {
    // mjpeg's q:v 8 and 5 give about the bytes of TurboJPEG's q50 and q65
    // on this picture.
    std::printf("ffmpeg x11grab+scale+mjpeg 640 px: %.2f ms CPU per frame\n", ffmpeg_ms_per_frame(ffmpeg_frames, 640, 8));
    std::printf("ffmpeg x11grab+scale+mjpeg 1600 px: %.2f ms CPU per frame\n",
                ffmpeg_ms_per_frame(ffmpeg_frames, 1600, 5));
  }
  if (latency_events > 0) input_latency(latency_events);
  benchmark::Shutdown();
  return 0;
}
