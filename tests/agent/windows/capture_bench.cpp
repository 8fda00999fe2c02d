// What one picture costs the Windows desktop on the display it runs on:
// the grab of the primary monitor from the agent's own source (DXGI
// duplication where the system has it, GDI otherwise; the line says which
// served and why), then the scale and encode at the two sizes the console
// asks for (640 px q50 for cards, 1600 px q65 for a live view), each the
// median of its runs; and GDI's grab alone, to compare. Run on a desktop
// with something on it (tests/windows/agent-wine-bench does, under Wine):
//   agent_windows_capture_bench.exe [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "agent/frames/frame_encoder.h"
#include "agent/windows/dxgi_frame_source.h"
#include "agent/windows/gdi_frame_source.h"

namespace {

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using agent::windows::FallbackFrameSource;
  const int runs = std::clamp(argc > 1 ? std::atoi(argv[1]) : 30, 3, 500);
  const std::unique_ptr<FallbackFrameSource> source = agent::windows::desktop_frame_source();
  agent::FrameEncoder encoder;
  const agent::windows::MonitorArea primary = source->monitors().front();
  // The first grab makes the choice (a device, a duplication and its first
  // frame where the system has them).
  auto start = std::chrono::steady_clock::now();
  source->grab(primary);
  const double first = milliseconds_since(start);
  const bool duplication = source->last_served() == FallbackFrameSource::Served::preferred;
  std::printf("the agent's source: %s; the first grab, which chose it, %.2f ms\n",
              duplication ? "DXGI duplication" : ("GDI, since " + source->why_fallback()).c_str(), first);
  struct Size {
    int width, quality;
    std::vector<double> grab, encode;
  };
  Size sizes[] = {{640, 50, {}, {}}, {1600, 65, {}, {}}};
  for (Size& s : sizes) {
    for (int i = 0; i < runs; ++i) {
      start = std::chrono::steady_clock::now();
      const agent::BgrxFrame frame = source->grab(primary);
      s.grab.push_back(milliseconds_since(start));
      start = std::chrono::steady_clock::now();
      const std::string jpeg = encoder.encode(frame, s.width, s.quality);
      s.encode.push_back(milliseconds_since(start));
      if (jpeg.size() < 100) return 1;
    }
    std::printf("%dx%d -> %d px q%d: grab %.2f ms + scale and encode %.2f ms = %.2f ms (median of %d)\n",
                primary.width, primary.height, s.width, s.quality, median(s.grab), median(s.encode),
                median(s.grab) + median(s.encode), runs);
  }
  agent::windows::GdiFrameSource gdi;
  std::vector<double> grabs;
  for (int i = 0; i < runs; ++i) {
    start = std::chrono::steady_clock::now();
    gdi.grab(primary);
    grabs.push_back(milliseconds_since(start));
  }
  std::printf("GDI alone: grab %.2f ms (median of %d)\n", median(grabs), runs);
  return 0;
}
