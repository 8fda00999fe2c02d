#include "console/ui/imaging.h"

#include <turbojpeg.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace deskmora::ui {
namespace {

// x = n / d rounded to the nearest integer, halves to the even neighbour;
// n >= 0, d > 0.
long long div_round_half_even(long long n, long long d) {
  long long q = n / d;
  long long twice_r = (n % d) * 2;
  if (twice_r > d || (twice_r == d && (q % 2) != 0)) ++q;
  return q;
}

int at_least_one(long long value) {
  return static_cast<int>(std::clamp<long long>(value, 1, INT_MAX));
}

void require_positive(Size size, const char* what) {
  if (size.width < 1 || size.height < 1) {
    throw std::invalid_argument(std::string(what) + ": size below 1 x 1");
  }
}

PictureResult failure(std::string message) {
  PictureResult result;
  result.error = std::move(message);
  return result;
}

PictureResult success(Picture picture) {
  PictureResult result;
  result.picture = std::move(picture);
  return result;
}

Picture blank_picture(Size size) {
  Picture picture;
  picture.width = size.width;
  picture.height = size.height;
  picture.rgb.resize(picture.row_bytes() * static_cast<std::size_t>(size.height));
  return picture;
}

// --- TurboJPEG. A handle is not thread-safe but is cheap to keep, so each
// thread keeps its own for its lifetime.

class Decompressor {
 public:
  Decompressor() : handle_(tjInitDecompress()) {}
  ~Decompressor() {
    if (handle_ != nullptr) tjDestroy(handle_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  tjhandle get() const { return handle_; }

 private:
  tjhandle handle_;
};

tjhandle thread_decompressor() {
  thread_local Decompressor decompressor;
  return decompressor.get();
}

std::string tj_error(const char* call, tjhandle handle) {
  return std::string(call) + ": " + tjGetErrorStr2(handle);
}

struct Header {
  Size size;
  std::string error;  // empty when the header was read
};

Header read_header(tjhandle handle, std::string_view jpeg) {
  Header header;
  if (handle == nullptr) {
    header.error = std::string("tjInitDecompress: ") + tjGetErrorStr2(nullptr);
    return header;
  }
  if (jpeg.empty()) {
    header.error = "tjDecompressHeader3: no bytes";
    return header;
  }
  if (jpeg.size() > std::numeric_limits<unsigned long>::max()) {
    header.error = "tjDecompressHeader3: too many bytes";
    return header;
  }
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                          static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                          &colorspace) != 0) {
    header.error = tj_error("tjDecompressHeader3", handle);
    return header;
  }
  if (width < 1 || height < 1 || width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE ||
      static_cast<long long>(width) * height > MAX_PICTURE_PIXELS) {
    header.error = "tjDecompressHeader3: a " + std::to_string(width) + " x " + std::to_string(height) +
                   " picture is beyond the limit";
    return header;
  }
  header.size = {width, height};
  return header;
}

// The smallest scaling factor below 1 whose scaled size still covers
// `at_least`, as the size it gives; `full` when none does.
Size covering_scaled_size(Size full, Size at_least) {
  if (at_least.width >= full.width || at_least.height >= full.height) return full;
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  Size best = full;
  for (int i = 0; factors != nullptr && i < count; ++i) {
    const tjscalingfactor factor = factors[i];
    if (factor.num >= factor.denom) continue;
    Size scaled{TJSCALED(full.width, factor), TJSCALED(full.height, factor)};
    if (scaled.width < at_least.width || scaled.height < at_least.height) continue;
    if (static_cast<long long>(scaled.width) * scaled.height <
        static_cast<long long>(best.width) * best.height) {
      best = scaled;
    }
  }
  return best;
}

// Decodes after `choose` has seen the full size and named the size to cover.
PictureResult decode_with(std::string_view jpeg, const std::function<Size(Size)>& choose) {
  try {
    tjhandle handle = thread_decompressor();
    Header header = read_header(handle, jpeg);
    if (!header.error.empty()) return failure(std::move(header.error));
    Size target = covering_scaled_size(header.size, choose(header.size));
    Picture picture = blank_picture(target);
    // Warnings stop the decoder: a truncated picture would otherwise come
    // out with its missing part grey and still count as a success.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                      static_cast<unsigned long>(jpeg.size()), picture.rgb.data(), target.width, 0,
                      target.height, TJPF_RGB, flags) != 0) {
      return failure(tj_error("tjDecompress2", handle));
    }
    return success(std::move(picture));
  } catch (const std::bad_alloc&) {
    return failure("tjDecompress2: out of memory");
  }
}

// --- libswscale. Setting up a Lanczos context costs 0.2 to 1.5 ms, more than
// a whole thumbnail, and a pool thread moves between card and live-view
// sizes, so each thread keeps its last few contexts.

constexpr int SCALER_FLAGS = SWS_LANCZOS | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND;

class ScalerCache {
 public:
  ScalerCache() = default;
  ScalerCache(const ScalerCache&) = delete;
  ScalerCache& operator=(const ScalerCache&) = delete;
  ~ScalerCache() {
    for (Slot& slot : slots_) sws_freeContext(slot.context);
  }

  SwsContext* get(Size from, Size to) {
    Slot* pick = &slots_[0];
    for (Slot& slot : slots_) {
      if (slot.context != nullptr && slot.from == from && slot.to == to) {
        pick = &slot;
        break;
      }
      if (slot.last_use < pick->last_use) pick = &slot;
    }
    pick->context = sws_getCachedContext(pick->context, from.width, from.height, AV_PIX_FMT_RGB24, to.width,
                                         to.height, AV_PIX_FMT_RGB24, SCALER_FLAGS, nullptr, nullptr, nullptr);
    pick->from = from;
    pick->to = to;
    pick->last_use = ++clock_;
    return pick->context;
  }

 private:
  struct Slot {
    Size from, to;
    SwsContext* context = nullptr;
    unsigned long long last_use = 0;
  };
  std::array<Slot, 4> slots_{};
  unsigned long long clock_ = 0;
};

// libswscale's SIMD input converters read up to about 30 bytes past the end
// of a row (measured against a guard page), which past the last row is past
// the end of the buffer. The last rows therefore go in as a second slice from
// a copy with room behind it; slices give the same output as one call.
constexpr std::size_t READ_SLACK = 64;

bool scale_into(SwsContext* context, const Picture& source, Picture& out) {
  thread_local std::vector<std::uint8_t> tail;
  const std::size_t row = source.row_bytes();
  const int tail_rows = static_cast<int>(std::min<std::size_t>(
      static_cast<std::size_t>(source.height), (READ_SLACK + row - 1) / row));
  const int head_rows = source.height - tail_rows;
  tail.assign(row * static_cast<std::size_t>(tail_rows) + READ_SLACK, 0);
  std::memcpy(tail.data(), source.rgb.data() + row * static_cast<std::size_t>(head_rows),
              row * static_cast<std::size_t>(tail_rows));

  const int stride[4] = {static_cast<int>(row), 0, 0, 0};
  std::uint8_t* const destination[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
  const int destination_stride[4] = {static_cast<int>(out.row_bytes()), 0, 0, 0};
  int produced = 0;
  if (head_rows > 0) {
    const std::uint8_t* const head[4] = {source.rgb.data(), nullptr, nullptr, nullptr};
    int rows = sws_scale(context, head, stride, 0, head_rows, destination, destination_stride);
    if (rows < 0) return false;
    produced += rows;
  }
  const std::uint8_t* const last[4] = {tail.data(), nullptr, nullptr, nullptr};
  int rows = sws_scale(context, last, stride, head_rows, tail_rows, destination, destination_stride);
  if (rows < 0) return false;
  produced += rows;
  return produced == out.height;
}

ScalerCache& thread_scalers() {
  thread_local ScalerCache cache;
  return cache;
}

// The size to decode at before Lanczos takes over: DCT scaling alone is a
// coarser filter, so it may only go down to LANCZOS_SHARE times the target,
// leaving the last part of the shrink to Lanczos.
constexpr int LANCZOS_SHARE_NUM = 1;
constexpr int LANCZOS_SHARE_DEN = 1;

Size lanczos_input_size(Size full, Size target) {
  auto grow = [](int side) {
    return static_cast<int>((static_cast<long long>(side) * LANCZOS_SHARE_NUM + LANCZOS_SHARE_DEN - 1) /
                            LANCZOS_SHARE_DEN);
  };
  (void)full;
  return {grow(target.width), grow(target.height)};
}

void require_consistent(const Picture& picture, const char* what) {
  if (!picture.consistent()) {
    throw std::invalid_argument(std::string(what) + ": picture size and bytes disagree");
  }
}

std::string size_text(Size size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}

}  // namespace

Size thumbnail_size(Size source, Size box) {
  require_positive(source, "thumbnail_size");
  require_positive(box, "thumbnail_size");
  if (source.width <= box.width && source.height <= box.height) return source;
  const long long sw = source.width, sh = source.height, bw = box.width, bh = box.height;
  // The box is relatively wider than the picture: the height binds.
  if (bw * sh >= sw * bh) return {at_least_one(div_round_half_even(bh * sw, sh)), box.height};
  return {box.width, at_least_one(div_round_half_even(bw * sh, sw))};
}

Size fit_image_size(int source_width, int source_height, int available_width, int available_height) {
  require_positive({source_width, source_height}, "fit_image_size");
  const long long sw = source_width, sh = source_height;
  const long long aw = std::max(available_width, 0), ah = std::max(available_height, 0);
  // scale = min(aw / sw, ah / sh); the side it comes from is met exactly.
  if (aw * sh <= ah * sw) return {at_least_one(aw), at_least_one(div_round_half_even(sh * aw, sw))};
  return {at_least_one(div_round_half_even(sw * ah, sh)), at_least_one(ah)};
}

Size display_image_size(int source_width, int source_height, int available_width, int available_height,
                        bool fill_area) {
  if (fill_area) return {std::max(available_width, 1), std::max(available_height, 1)};
  return fit_image_size(source_width, source_height, available_width, available_height);
}

Point centred_offset(Size inner, Size outer) {
  auto floor_half = [](int difference) {
    return difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
  };
  return {floor_half(outer.width - inner.width), floor_half(outer.height - inner.height)};
}

std::optional<Size> jpeg_size(std::string_view jpeg) {
  Header header = read_header(thread_decompressor(), jpeg);
  if (!header.error.empty()) return std::nullopt;
  return header.size;
}

PictureResult decode_jpeg(std::string_view jpeg) {
  return decode_with(jpeg, [](Size full) { return full; });
}

PictureResult decode_jpeg_covering(std::string_view jpeg, Size at_least) {
  return decode_with(jpeg, [at_least](Size) { return at_least; });
}

PictureResult resize_lanczos(const Picture& source, Size target) {
  require_consistent(source, "resize_lanczos");
  require_positive(target, "resize_lanczos");
  try {
    if (source.width == target.width && source.height == target.height) return success(source);
    const Size from{source.width, source.height};
    SwsContext* context = thread_scalers().get(from, target);
    if (context == nullptr) {
      return failure("sws_getCachedContext: cannot scale " + size_text(from) + " to " + size_text(target));
    }
    Picture out = blank_picture(target);
    if (!scale_into(context, source, out)) {
      return failure("sws_scale: " + size_text(from) + " to " + size_text(target) + " failed");
    }
    return success(std::move(out));
  } catch (const std::bad_alloc&) {
    return failure("resize_lanczos: out of memory");
  }
}

Picture compose_centred(const Picture& picture, Size canvas, Rgb background) {
  require_consistent(picture, "compose_centred");
  require_positive(canvas, "compose_centred");
  Picture out = blank_picture(canvas);
  std::uint8_t* pixel = out.rgb.data();
  for (std::size_t i = 0, n = out.rgb.size(); i < n; i += 3) {
    pixel[i] = background.r;
    pixel[i + 1] = background.g;
    pixel[i + 2] = background.b;
  }
  const Point at = centred_offset({picture.width, picture.height}, canvas);
  // The part of the picture that lands on the canvas.
  const int left = std::max(0, -at.x), top = std::max(0, -at.y);
  const int right = std::min(picture.width, canvas.width - at.x);
  const int bottom = std::min(picture.height, canvas.height - at.y);
  if (left >= right || top >= bottom) return out;
  const std::size_t span = static_cast<std::size_t>(right - left) * 3;
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* row = out.rgb.data() + static_cast<std::size_t>(y + at.y) * out.row_bytes() +
                        static_cast<std::size_t>(left + at.x) * 3;
    std::memcpy(row, picture.pixel(left, y), span);
  }
  return out;
}

PictureResult render_thumbnail(const Picture& source, Size box, Rgb background) {
  require_consistent(source, "render_thumbnail");
  const Size size = thumbnail_size({source.width, source.height}, box);
  try {
    if (size == Size{source.width, source.height}) return success(compose_centred(source, box, background));
    PictureResult shrunk = resize_lanczos(source, size);
    if (!shrunk) return shrunk;
    return success(compose_centred(*shrunk.picture, box, background));
  } catch (const std::bad_alloc&) {
    return failure("render_thumbnail: out of memory");
  }
}

PictureResult render_thumbnail_jpeg(std::string_view jpeg, Size box, Rgb background) {
  require_positive(box, "render_thumbnail_jpeg");
  Size size;
  PictureResult decoded = decode_with(jpeg, [&](Size full) {
    size = thumbnail_size(full, box);
    return lanczos_input_size(full, size);
  });
  if (!decoded) return decoded;
  try {
    Picture& picture = *decoded.picture;
    if (size == Size{picture.width, picture.height}) return success(compose_centred(picture, box, background));
    PictureResult shrunk = resize_lanczos(picture, size);
    if (!shrunk) return shrunk;
    return success(compose_centred(*shrunk.picture, box, background));
  } catch (const std::bad_alloc&) {
    return failure("render_thumbnail_jpeg: out of memory");
  }
}

PictureResult decode_jpeg_resized(std::string_view jpeg, Size target) {
  require_positive(target, "decode_jpeg_resized");
  PictureResult decoded = decode_with(jpeg, [&](Size full) { return lanczos_input_size(full, target); });
  if (!decoded || Size{decoded.picture->width, decoded.picture->height} == target) return decoded;
  return resize_lanczos(*decoded.picture, target);
}

}  // namespace deskmora::ui
