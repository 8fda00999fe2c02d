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
#include <string>
#include <utility>
#include <vector>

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

// Spare bytes behind a picture's own, for libswscale (see scale_into).
constexpr std::size_t READ_SLACK = 64;

Picture blank_picture(Size size) {
  Picture picture;
  picture.width = size.width;
  picture.height = size.height;
  const std::size_t bytes = picture.row_bytes() * static_cast<std::size_t>(size.height);
  picture.rgb.reserve(bytes + READ_SLACK);
  picture.rgb.resize(bytes);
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
  // A failed decode can leave state behind in the handle (tables of the bad
  // stream): good pictures after it then fail with "Bogus Huffman table
  // definition". A fresh handle after every failure keeps one bad picture
  // from spoiling the ones that follow.
  void renew() {
    if (handle_ != nullptr) tjDestroy(handle_);
    handle_ = tjInitDecompress();
  }

 private:
  tjhandle handle_;
};

Decompressor& thread_decompressor() {
  thread_local Decompressor decompressor;
  return decompressor;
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

// The smallest of the scales 1/2, 1/4 and 1/8 whose result still covers
// `at_least`, as the size it gives; `full` when none does. Only these three:
// libjpeg-turbo has SIMD inverse DCTs for them, while 3/8 or 6/8 go through
// plain C and decode slower than the full size does (0.47 and 0.93 ms
// against 0.50 ms for a 640 x 360 screen here).
Size covering_scaled_size(Size full, Size at_least) {
  Size best = full;
  for (int denominator : {2, 4, 8}) {
    const tjscalingfactor factor{1, denominator};
    const Size scaled{TJSCALED(full.width, factor), TJSCALED(full.height, factor)};
    if (scaled.width < at_least.width || scaled.height < at_least.height) break;
    best = scaled;
  }
  return best;
}

// Decodes after `choose` has seen the full size and named the size to cover.
PictureResult decode_with(std::string_view jpeg, const std::function<Size(Size)>& choose) {
  Decompressor& decompressor = thread_decompressor();
  try {
    tjhandle handle = decompressor.get();
    Header header = read_header(handle, jpeg);
    if (!header.error.empty()) {
      decompressor.renew();
      return failure(std::move(header.error));
    }
    Size target = covering_scaled_size(header.size, choose(header.size));
    Picture picture = blank_picture(target);
    // Warnings stop the decoder: a truncated picture would otherwise come
    // out with its missing part grey and still count as a success.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                      static_cast<unsigned long>(jpeg.size()), picture.rgb.data(), target.width, 0,
                      target.height, TJPF_RGB, flags) != 0) {
      PictureResult result = failure(tj_error("tjDecompress2", handle));
      decompressor.renew();
      return result;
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
// the end of the buffer. Pictures made here carry that much spare capacity
// behind their bytes; any other source is copied into a buffer that does.
// (Feeding the last rows as a separate slice instead crashes libswscale 6.7
// on tall pictures shrunk 40 times.)
bool scale_into(SwsContext* context, const Picture& source, Picture& out) {
  const std::uint8_t* input = source.rgb.data();
  std::vector<std::uint8_t> padded;
  if (source.rgb.capacity() - source.rgb.size() < READ_SLACK) {
    padded.reserve(source.rgb.size() + READ_SLACK);
    padded.assign(source.rgb.begin(), source.rgb.end());
    padded.resize(source.rgb.size() + READ_SLACK, 0);
    input = padded.data();
  }
  const std::uint8_t* const planes[4] = {input, nullptr, nullptr, nullptr};
  const int stride[4] = {static_cast<int>(source.row_bytes()), 0, 0, 0};
  std::uint8_t* const destination[4] = {out.rgb.data(), nullptr, nullptr, nullptr};
  const int destination_stride[4] = {static_cast<int>(out.row_bytes()), 0, 0, 0};
  return sws_scale(context, planes, stride, 0, source.height, destination, destination_stride) == out.height;
}

ScalerCache& thread_scalers() {
  thread_local ScalerCache cache;
  return cache;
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
  Decompressor& decompressor = thread_decompressor();
  Header header = read_header(decompressor.get(), jpeg);
  if (!header.error.empty()) {
    decompressor.renew();
    return std::nullopt;
  }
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
    return size;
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
  PictureResult decoded = decode_with(jpeg, [target](Size) { return target; });
  if (!decoded || Size{decoded.picture->width, decoded.picture->height} == target) return decoded;
  return resize_lanczos(*decoded.picture, target);
}

}  // namespace deskmora::ui
