// A live view's frames: what a worker makes of an arriving screen JPEG (a
// 1600 x 900 q65 frame of the balanced preset into 1100 x 619, a 1920 x 1080
// q82 frame of the sharp preset into 1560 x 878), and what is left to the UI
// thread: the photo put, against the same frames decoded, resized and put
// there as a console doing it all on the UI thread would.
// bench/compare_live_frames.sh times the same frames with Pillow in one run.
//   bench_live_frames [benchmark flags]     (the photo benchmarks need DISPLAY)
//   bench_live_frames --write-jpegs DIR     writes the frames and their targets
#include <tcl.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "desktop_picture.h"
#include "console/ui/imaging.h"
#include "console/ui/interp.h"
#include "console/ui/live_surface.h"
#include "console/ui/photo.h"

namespace {

using bench::desktop;
using bench::encode_jpeg;

using deskmora::ui::Picture;
using deskmora::ui::Size;

struct Frame {
  const char* name;
  Size screen;
  int quality;
  Size target;  // kept in proportion inside the picture area
};

// The balanced preset in a window of the initial 1100 px, and the sharp one
// in a 1600 px window (the label 1572 wide: 1560 x 878 kept in proportion).
constexpr Frame FRAMES[] = {{"balanced", {1600, 900}, 65, {1100, 619}}, {"sharp", {1920, 1080}, 82, {1560, 878}}};


const std::string& frame_jpeg(int index) {
  static const std::string jpegs[] = {encode_jpeg(desktop(1600, 900), 65), encode_jpeg(desktop(1920, 1080), 82)};
  return jpegs[index];
}

const Frame& frame(const benchmark::State& state) { return FRAMES[state.range(0)]; }

// --- Worker side.

// What the live view does on a worker: planes, Lanczos per plane, RGBA.
void BM_LiveFrameRgba(benchmark::State& state) {
  const Frame& f = frame(state);
  for (auto _ : state) {
    auto result = deskmora::ui::decode_jpeg_rgba(frame_jpeg(static_cast<int>(state.range(0))), f.target);
    if (!result) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_LiveFrameRgba)->Arg(0)->Arg(1);

// Finding the rows a frame changed against the one shown (a line of
// typing), done on the worker with the decode.
void BM_ChangedRows(benchmark::State& state) {
  const Frame& f = frame(state);
  const deskmora::ui::RgbaPicture shown =
      *deskmora::ui::decode_jpeg_rgba(frame_jpeg(static_cast<int>(state.range(0))), f.target).picture;
  deskmora::ui::RgbaPicture typed = shown;
  typed.rgba[typed.row_bytes() * static_cast<std::size_t>(f.target.height / 2) + 40] ^= 0x40;
  for (auto _ : state) benchmark::DoNotOptimize(deskmora::ui::changed_rows(shown, typed));
}
BENCHMARK(BM_ChangedRows)->Arg(0)->Arg(1);

// The path before: decode to RGB (DCT 1/n where it covers), Lanczos in RGB.
void BM_LiveFrameRgb(benchmark::State& state) {
  const Frame& f = frame(state);
  for (auto _ : state) {
    auto result = deskmora::ui::decode_jpeg_resized(frame_jpeg(static_cast<int>(state.range(0))), f.target);
    if (!result) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_LiveFrameRgb)->Arg(0)->Arg(1);

// Decoding alone at each of TurboJPEG's M/8 scales not above 1, as RGB:
// why only 1/2, 1/4 and 1/8 are taken (range 1: the scale's index).
void BM_DecodeAtScale(benchmark::State& state) {
  const std::string& jpeg = frame_jpeg(static_cast<int>(state.range(0)));
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  const tjscalingfactor factor = factors[state.range(1)];
  const Size full = frame(state).screen;
  const Size size{TJSCALED(full.width, factor), TJSCALED(full.height, factor)};
  std::string buffer(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3, '\0');
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    if (tjDecompress2(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                      static_cast<unsigned long>(jpeg.size()), reinterpret_cast<unsigned char*>(buffer.data()),
                      size.width, 0, size.height, TJPF_RGB, 0) != 0) {
      state.SkipWithError(tjGetErrorStr2(handle));
    }
  }
  tjDestroy(handle);
  state.SetLabel(std::to_string(factor.num) + "/" + std::to_string(factor.denom));
}

void register_scale_benchmarks() {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  auto* b = benchmark::RegisterBenchmark("BM_DecodeAtScale", BM_DecodeAtScale);
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < count; ++i) {
      if (factors[i].num <= factors[i].denom) b->Args({f, i});
    }
  }
}

// --- UI thread.

std::unique_ptr<deskmora::ui::Interp> interp;

// A photo shown in a label, as the live view has it.
struct ShownPhoto {
  explicit ShownPhoto(const std::string& path) : photo(*interp), label(path) {
    interp->call({"label", label, "-image", photo.name(), "-borderwidth", 0, "-highlightthickness", 0});
    interp->call({"pack", label});
  }
  ~ShownPhoto() { interp->call({"destroy", label}); }
  deskmora::ui::Photo photo;
  std::string label;
};

// The live view's UI-thread work per frame: the photo put of the worker's
// RGBA picture (range 1: with the label's redraw, update idletasks).
void BM_PhotoPutRgba(benchmark::State& state) {
  const Frame& f = frame(state);
  const deskmora::ui::RgbaPicture picture =
      *deskmora::ui::decode_jpeg_rgba(frame_jpeg(static_cast<int>(state.range(0))), f.target).picture;
  ShownPhoto shown(".rgba" + std::to_string(state.range(0)) + std::to_string(state.range(1)));
  shown.photo.show(picture);
  interp->call({"update"});
  for (auto _ : state) {
    shown.photo.show(picture);
    if (state.range(1) != 0) interp->call({"update", "idletasks"});
  }
}

// A frame that differs from the one shown in a line of typing: only its
// changed rows are put (range 1: with the label's redraw).
void BM_PhotoPutTypedLine(benchmark::State& state) {
  const Frame& f = frame(state);
  const deskmora::ui::RgbaPicture shown =
      *deskmora::ui::decode_jpeg_rgba(frame_jpeg(static_cast<int>(state.range(0))), f.target).picture;
  deskmora::ui::RgbaPicture typed = shown;
  const int top = f.target.height / 2;
  for (int y = top; y < top + 16; ++y) {
    for (int x = f.target.width / 4; x < f.target.width * 3 / 4; ++x) {
      std::uint8_t* p = typed.rgba.data() + (static_cast<std::size_t>(y) * typed.width + x) * 4;
      p[0] = p[1] = p[2] = 20;
    }
  }
  ShownPhoto photo(".typed" + std::to_string(state.range(0)) + std::to_string(state.range(1)));
  photo.photo.show(shown);
  interp->call({"update"});
  const auto there = deskmora::ui::changed_rows(shown, typed);
  const auto back = deskmora::ui::changed_rows(typed, shown);
  bool flip = false;
  for (auto _ : state) {
    // Back and forth, so every put changes what is shown.
    const deskmora::ui::RgbaPicture& next = flip ? shown : typed;
    for (const auto& band : flip ? back : there) photo.photo.show_rows(next, band.first, band.count);
    if (state.range(1) != 0) interp->call({"update", "idletasks"});
    flip = !flip;
  }
}

// The same picture as 3-byte pixels, the put before the RGBA path.
void BM_PhotoPutRgb(benchmark::State& state) {
  const Frame& f = frame(state);
  const Picture picture =
      *deskmora::ui::decode_jpeg_resized(frame_jpeg(static_cast<int>(state.range(0))), f.target).picture;
  ShownPhoto shown(".rgb" + std::to_string(state.range(0)) + std::to_string(state.range(1)));
  shown.photo.show(picture);
  interp->call({"update"});
  for (auto _ : state) {
    shown.photo.show(picture);
    if (state.range(1) != 0) interp->call({"update", "idletasks"});
  }
}

// A console that decodes, resizes and puts every frame on the UI thread.
void BM_AllOnUiThread(benchmark::State& state) {
  const Frame& f = frame(state);
  const std::string& jpeg = frame_jpeg(static_cast<int>(state.range(0)));
  ShownPhoto shown(".all" + std::to_string(state.range(0)) + std::to_string(state.range(1)));
  for (auto _ : state) {
    auto picture = deskmora::ui::decode_jpeg_resized(jpeg, f.target);
    shown.photo.show(*picture.picture);
    if (state.range(1) != 0) interp->call({"update", "idletasks"});
  }
}

// The live view's UI-thread work per frame as it now draws it, through
// ui::LiveSurface into a label of its own, the label's redraw (update
// idletasks) included. Range 1: 0 the photo (DESKMORA_NO_XSHM=1, or no
// MIT-SHM), 1 shared memory with the pixels turned on the UI thread (a
// frame rendered again there after a resize), 2 shared memory with the
// pixels a worker wrote (the usual frame), 3 as 2 for a frame that differs
// in a line of typing (its rows alone put). The shared-memory put waits for
// the server (XSync); the photo's does not.
void BM_SurfaceShow(benchmark::State& state) {
  const Frame& f = frame(state);
  const int path = static_cast<int>(state.range(1));
  const deskmora::ui::RgbaPicture shown =
      *deskmora::ui::decode_jpeg_rgba(frame_jpeg(static_cast<int>(state.range(0))), f.target).picture;
  deskmora::ui::RgbaPicture typed = shown;
  const int top = f.target.height / 2;
  for (int y = top; y < top + 16; ++y) {
    for (int x = f.target.width / 4; x < f.target.width * 3 / 4; ++x) {
      std::uint8_t* p = typed.rgba.data() + (static_cast<std::size_t>(y) * typed.width + x) * 4;
      p[0] = p[1] = p[2] = 20;
    }
  }
  const std::string label = ".surface" + std::to_string(state.range(0)) + std::to_string(path);
  interp->call({"label", label, "-width", f.target.width, "-height", f.target.height, "-borderwidth", 0,
                "-highlightthickness", 0, "-padx", 0, "-pady", 0, "-bg", "#020617"});
  interp->call({"pack", label});
  interp->call({"update"});
  if (path == 0) ::setenv("DESKMORA_NO_XSHM", "1", 1);
  auto surface =
      std::make_unique<deskmora::ui::LiveSurface>(*interp, deskmora::ui::Widget(*interp, label), "#020617");
  ::unsetenv("DESKMORA_NO_XSHM");
  if ((path != 0) != surface->shared_memory()) {
    state.SkipWithError("no MIT-SHM");
  } else {
    surface->show(shown, nullptr, nullptr);
    interp->call({"update"});
    const auto there = deskmora::ui::changed_rows(shown, typed);
    const auto back = deskmora::ui::changed_rows(typed, shown);
    bool flip = false;
    for (auto _ : state) {
      const deskmora::ui::RgbaPicture& next = path == 3 && !flip ? typed : shown;
      std::shared_ptr<deskmora::ui::PixelBuffer> written;
      if (path >= 2) {
        // The worker's part, not timed.
        state.PauseTiming();
        written = surface->next_buffer();
        deskmora::ui::write_pixels(next, *written);
        state.ResumeTiming();
      }
      surface->show(next, path == 3 ? &(flip ? back : there) : nullptr, written.get());
      interp->call({"update", "idletasks"});
      flip = !flip;
    }
  }
  surface.reset();
  interp->call({"destroy", label});
}

void register_photo_benchmarks(const char* argv0) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::cerr << "bench_live_frames: no DISPLAY, so no photo benchmarks (run under scripts/with-xvfb)\n";
    return;
  }
  Tcl_FindExecutable(argv0);
  interp = deskmora::ui::Interp::create_tk("Deskmora");
  interp->call({"wm", "geometry", ".", "1600x1000"});
  // Args: the frame, and whether the label's redraw is timed as well.
  const std::pair<const char*, void (*)(benchmark::State&)> photo_benchmarks[] = {
      {"BM_PhotoPutRgba", &BM_PhotoPutRgba},
      {"BM_PhotoPutRgb", &BM_PhotoPutRgb},
      {"BM_PhotoPutTypedLine", &BM_PhotoPutTypedLine},
      {"BM_AllOnUiThread", &BM_AllOnUiThread}};
  for (const auto& [name, fn] : photo_benchmarks) {
    benchmark::RegisterBenchmark(name, fn)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});
  }
  // Args: the frame, and the path (above).
  auto* surface = benchmark::RegisterBenchmark("BM_SurfaceShow", &BM_SurfaceShow);
  for (int f = 0; f < 2; ++f) {
    for (int path = 0; path < 4; ++path) surface->Args({f, path});
  }
}

int write_jpegs(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::ofstream sizes(dir / "frames.txt");
  for (int i = 0; i < 2; ++i) {
    const std::string file = std::string(FRAMES[i].name) + ".jpg";
    std::ofstream(dir / file, std::ios::binary) << frame_jpeg(i);
    // name, file, target width and height, for the other side of the comparison
    sizes << FRAMES[i].name << " " << file << " " << FRAMES[i].target.width << " " << FRAMES[i].target.height << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-jpegs") == 0) return write_jpegs(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Encoding the frames is no part of what is timed.
  frame_jpeg(0);
  register_scale_benchmarks();
  register_photo_benchmarks(argv[0]);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  interp.reset();
  return 0;
}
