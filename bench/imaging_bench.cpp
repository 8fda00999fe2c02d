// The screen pictures of a lesson: every couple of seconds each computer's
// 640 x 360 q50 JPEG becomes a card picture, and an open live view turns
// 1600 x 900 q65 frames into an 1100 x 640 area. Timed from the same bytes
// that bench/compare_pillow.sh hands to Pillow.
//   bench_imaging [benchmark flags]      (the photo benchmarks need DISPLAY)
//   bench_imaging --write-jpegs DIR      writes thumbnail.jpg and live.jpg
#include <tcl.h>
#include <tk.h>

#ifdef DESKMORA_XSHM_TRIAL
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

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
#include "console/ui/photo.h"

namespace {

using bench::desktop;
using bench::encode_jpeg;

using deskmora::ui::Picture;
using deskmora::ui::Size;

// Card picture area at 1231 px and 5 per row, and the live view's area in a
// window of its initial size.
constexpr Size CARD_BOX{212, 119};
constexpr Size LIVE_AREA{1100, 640};


const std::string& thumbnail_jpeg() {
  static const std::string jpeg = encode_jpeg(desktop(640, 360), 50);
  return jpeg;
}

const std::string& live_jpeg() {
  static const std::string jpeg = encode_jpeg(desktop(1600, 900), 65);
  return jpeg;
}

Size live_target() {
  Size full = *deskmora::ui::jpeg_size(live_jpeg());
  return deskmora::ui::display_image_size(full.width, full.height, LIVE_AREA.width, LIVE_AREA.height, false);
}

void require(const deskmora::ui::PictureResult& result, benchmark::State& state) {
  if (!result) state.SkipWithError(result.error.c_str());
}

// --- Worker side.

void BM_DecodeThumbnailFull(benchmark::State& state) {
  for (auto _ : state) {
    auto result = deskmora::ui::decode_jpeg(thumbnail_jpeg());
    require(result, state);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DecodeThumbnailFull);

void BM_DecodeThumbnailHalf(benchmark::State& state) {
  for (auto _ : state) {
    auto result = deskmora::ui::decode_jpeg_covering(thumbnail_jpeg(), CARD_BOX);
    require(result, state);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_DecodeThumbnailHalf);

// The check of a picture for a card out of view: whether it decodes whole.
void BM_CheckThumbnail(benchmark::State& state) {
  for (auto _ : state) {
    if (!deskmora::ui::jpeg_decodes(thumbnail_jpeg())) state.SkipWithError("the thumbnail does not decode");
  }
}
BENCHMARK(BM_CheckThumbnail);

// What the console does per arriving thumbnail: decode (1/2 DCT), Lanczos
// fit into the card, compose onto "#08131f".
void BM_ArrivingThumbnail(benchmark::State& state) {
  const Size box{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  for (auto _ : state) {
    auto result = deskmora::ui::render_thumbnail_jpeg(thumbnail_jpeg(), box);
    require(result, state);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ArrivingThumbnail)->Args({212, 119})->Args({104, 58})->Args({265, 149})->Args({573, 322});

// The same without the DCT lever: full decode, Lanczos from 640 x 360.
void BM_ArrivingThumbnailFullDecode(benchmark::State& state) {
  for (auto _ : state) {
    auto decoded = deskmora::ui::decode_jpeg(thumbnail_jpeg());
    require(decoded, state);
    auto result = deskmora::ui::render_thumbnail(*decoded.picture, CARD_BOX);
    require(result, state);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ArrivingThumbnailFullDecode);

// A card re-rendered at a new size from its stored source (window resize).
void BM_RerenderFromSource(benchmark::State& state) {
  const Picture source = *deskmora::ui::decode_jpeg(thumbnail_jpeg()).picture;
  for (auto _ : state) {
    auto result = deskmora::ui::render_thumbnail(source, CARD_BOX);
    require(result, state);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_RerenderFromSource);

// A live-view frame kept in proportion inside 1100 x 640 (1100 x 619).
void BM_LiveFrame(benchmark::State& state) {
  const Size target = live_target();
  for (auto _ : state) {
    auto result = deskmora::ui::decode_jpeg_resized(live_jpeg(), target);
    require(result, state);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_LiveFrame);

// --- UI thread: handing the finished picture to a photo shown in a label.

std::unique_ptr<deskmora::ui::Interp> interp;

void photo_benchmark(benchmark::State& state, const Picture& picture, bool redraw) {
  deskmora::ui::Photo photo(*interp);
  const std::string label = ".picture" + std::to_string(state.range(0));
  interp->call({"label", label, "-image", photo.name(), "-borderwidth", 0, "-highlightthickness", 0});
  interp->call({"pack", label});
  photo.show(picture);
  interp->call({"update"});
  for (auto _ : state) {
    photo.show(picture);
    if (redraw) interp->call({"update", "idletasks"});
  }
  interp->call({"destroy", label});
}

void BM_PhotoShowCard(benchmark::State& state) {
  static const Picture card = *deskmora::ui::render_thumbnail_jpeg(thumbnail_jpeg(), CARD_BOX).picture;
  photo_benchmark(state, card, state.range(1) != 0);
}

void BM_PhotoShowLive(benchmark::State& state) {
  static const Picture frame = *deskmora::ui::decode_jpeg_resized(live_jpeg(), live_target()).picture;
  photo_benchmark(state, frame, state.range(1) != 0);
}

#ifdef DESKMORA_XSHM_TRIAL
// The trial of a whole live frame drawn through an X shared-memory image
// into a window of the frame's size, against the photo put above: Args are
// a window number and whether the UI thread also turns the RGB frame into
// the image's 32-bit pixels (without it, a worker would have written them).
// XSync waits for the server to have drawn it, which the photo path's
// `update idletasks` does not, so this side is counted the dearer.
void BM_XShmShowLive(benchmark::State& state) {
  static const Picture frame = *deskmora::ui::decode_jpeg_resized(live_jpeg(), live_target()).picture;
  const std::string path = ".xshm" + std::to_string(state.range(0));
  interp->call({"frame", path, "-width", frame.width, "-height", frame.height, "-borderwidth", 0});
  interp->call({"pack", path});
  interp->call({"update"});
  Tk_Window window = Tk_NameToWindow(interp->raw(), path.c_str(), Tk_MainWindow(interp->raw()));
  Display* display = Tk_Display(window);
  if (!XShmQueryExtension(display)) {
    state.SkipWithError("no MIT-SHM");
    return;
  }
  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(display, Tk_Visual(window), static_cast<unsigned>(Tk_Depth(window)), ZPixmap,
                                  nullptr, &segment, static_cast<unsigned>(frame.width),
                                  static_cast<unsigned>(frame.height));
  segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);
  GC gc = XCreateGC(display, Tk_WindowId(window), 0, nullptr);
  const bool convert = state.range(1) != 0;
  auto fill = [&] {
    for (int y = 0; y < frame.height; ++y) {
      const std::uint8_t* from = frame.rgb.data() + static_cast<std::size_t>(y) * frame.width * 3;
      auto* to = reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
      for (int x = 0; x < frame.width; ++x, from += 3) {
        to[x] = (std::uint32_t{from[0]} << 16) | (std::uint32_t{from[1]} << 8) | from[2];
      }
    }
  };
  fill();
  for (auto _ : state) {
    if (convert) fill();
    XShmPutImage(display, Tk_WindowId(window), gc, image, 0, 0, 0, 0, static_cast<unsigned>(frame.width),
                 static_cast<unsigned>(frame.height), False);
    XSync(display, False);
  }
  XFreeGC(display, gc);
  XShmDetach(display, &segment);
  XSync(display, False);
  XDestroyImage(image);
  shmdt(segment.shmaddr);
  interp->call({"destroy", path});
}
#endif

void register_photo_benchmarks(const char* argv0) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::cerr << "bench_imaging: no DISPLAY, so no photo benchmarks (run under scripts/with-xvfb)\n";
    return;
  }
  Tcl_FindExecutable(argv0);
  interp = deskmora::ui::Interp::create_tk("Deskmora");
  // Args: a label number, and whether the label's redraw (update idletasks)
  // is timed as well.
  benchmark::RegisterBenchmark("BM_PhotoShowCard", BM_PhotoShowCard)->Args({1, 0})->Args({2, 1});
  benchmark::RegisterBenchmark("BM_PhotoShowLive", BM_PhotoShowLive)->Args({3, 0})->Args({4, 1});
#ifdef DESKMORA_XSHM_TRIAL
  benchmark::RegisterBenchmark("BM_XShmShowLive", BM_XShmShowLive)->Args({5, 1})->Args({6, 0});
#endif
}

int write_jpegs(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "thumbnail.jpg", std::ios::binary) << thumbnail_jpeg();
  std::ofstream(dir / "live.jpg", std::ios::binary) << live_jpeg();
  const Size target = live_target();
  const Size card = deskmora::ui::thumbnail_size({640, 360}, CARD_BOX);
  // The target sizes, for the other side of the comparison.
  std::ofstream(dir / "sizes.txt") << card.width << " " << card.height << " " << CARD_BOX.width << " "
                                   << CARD_BOX.height << "\n"
                                   << target.width << " " << target.height << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-jpegs") == 0) return write_jpegs(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Encoding the pictures is no part of what is timed.
  thumbnail_jpeg();
  live_jpeg();
  register_photo_benchmarks(argv[0]);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  interp.reset();
  return 0;
}
