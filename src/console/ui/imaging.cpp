#include "console/ui/imaging.h"

#include <turbojpeg.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/concurrency/per_thread.h"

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

// A failed or a made PictureResult or RgbaResult.
template <class Result>
Result failure_of(std::string message) {
  Result result;
  result.error = std::move(message);
  return result;
}

template <class Result, class Made>
Result success_of(Made picture) {
  Result result;
  result.picture = std::move(picture);
  return result;
}

PictureResult failure(std::string message) { return failure_of<PictureResult>(std::move(message)); }
PictureResult success(Picture picture) { return success_of<PictureResult>(std::move(picture)); }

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

// --- TurboJPEG. A handle keeps what it read of earlier pictures, their
// Huffman tables among it: a picture without tables of its own (libjpeg then
// falls back to the standard ones) would be decoded with the last picture's,
// and a failed decode can leave tables behind that spoil the next good one
// ("Bogus Huffman table definition"). So every picture is read with a fresh
// handle, which costs well under a microsecond to make.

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

std::string tj_error(const char* call, tjhandle handle) {
  return std::string(call) + ": " + tjGetErrorStr2(handle);
}

struct Header {
  Size size;
  int subsampling = -1;  // TJSAMP_*, or -1 when TurboJPEG can't name it
  int colorspace = -1;   // TJCS_*
  std::string error;     // empty when the header was read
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
  header.subsampling = subsampling;
  header.colorspace = colorspace;
  return header;
}

// The one warning that leaves a whole picture: stray bytes just before the
// end-of-picture marker, met after the last scan. TurboJPEG keeps the text of
// the first warning, and any warning about missing or corrupt data comes
// before that marker is reached.
bool only_trailing_warning(tjhandle handle) {
  if (tjGetErrorCode(handle) != TJERR_WARNING) return false;
  const std::string_view text = tjGetErrorStr2(handle);
  return text.find("extraneous bytes before marker 0xd9") != std::string_view::npos;
}

// The flags of every decode: warnings do not stop the decoder (the picture
// is judged once it is through), and a progressive picture of absurdly many
// scans is refused.
constexpr int DECODE_FLAGS = TJFLAG_LIMITSCANS;

// Decodes after `choose` has seen the full size and named the size to cover.
PictureResult decode_with(std::string_view jpeg, const std::function<Size(Size)>& choose) {
  Decompressor decompressor;
  try {
    tjhandle handle = decompressor.get();
    Header header = read_header(handle, jpeg);
    if (!header.error.empty()) {
      return failure(std::move(header.error));
    }
    Size target = dct_covering_size(header.size, choose(header.size));
    Picture picture = blank_picture(target);
    if (tjDecompress2(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                      static_cast<unsigned long>(jpeg.size()), picture.rgb.data(), target.width, 0,
                      target.height, TJPF_RGB, DECODE_FLAGS) != 0 &&
        !only_trailing_warning(handle)) {
      PictureResult result = failure(tj_error("tjDecompress2", handle));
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

  // RGB24 to RGB24 by default; a live frame's planes are GRAY8 to GRAY8.
  SwsContext* get(Size from, Size to, AVPixelFormat format = AV_PIX_FMT_RGB24, int flags = SCALER_FLAGS) {
    Slot* pick = &slots_[0];
    for (Slot& slot : slots_) {
      if (slot.context != nullptr && slot.from == from && slot.to == to && slot.format == format &&
          slot.flags == flags) {
        pick = &slot;
        break;
      }
      if (slot.last_use < pick->last_use) pick = &slot;
    }
    pick->context = sws_getCachedContext(pick->context, from.width, from.height, format, to.width, to.height, format,
                                         flags, nullptr, nullptr, nullptr);
    pick->from = from;
    pick->to = to;
    pick->format = format;
    pick->flags = flags;
    pick->last_use = ++clock_;
    return pick->context;
  }

 private:
  struct Slot {
    Size from, to;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int flags = 0;
    SwsContext* context = nullptr;
    unsigned long long last_use = 0;
  };
  // A live frame and a card picture take two each (their luma and their
  // chroma planes' sizes), beside the RGB sizes a pool thread also serves.
  std::array<Slot, 8> slots_{};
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

ScalerCache& thread_scalers() { return per_thread<ScalerCache>(); }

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
  const long long sw = std::max(source_width, 1), sh = std::max(source_height, 1);
  const long long aw = std::max(available_width, 1), ah = std::max(available_height, 1);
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

Size dct_covering_size(Size full, Size at_least) {
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  Size best = full;
  for (int i = 0; factors != nullptr && i < count; ++i) {
    const tjscalingfactor factor = factors[i];
    if (factor.num != 1 || factor.denom <= 1) continue;
    const Size scaled{TJSCALED(full.width, factor), TJSCALED(full.height, factor)};
    if (scaled.width < at_least.width || scaled.height < at_least.height) continue;
    if (static_cast<long long>(scaled.width) * scaled.height < static_cast<long long>(best.width) * best.height) {
      best = scaled;
    }
  }
  return best;
}

std::optional<Size> jpeg_size(std::string_view jpeg) {
  Decompressor decompressor;
  Header header = read_header(decompressor.get(), jpeg);
  if (!header.error.empty()) {
    return std::nullopt;
  }
  return header.size;
}

PictureResult decode_jpeg(std::string_view jpeg) {
  return decode_with(jpeg, [](Size full) { return full; });
}

bool jpeg_decodes(std::string_view jpeg) {
  Decompressor decompressor;
  try {
    tjhandle handle = decompressor.get();
    const Header header = read_header(handle, jpeg);
    if (!header.error.empty()) return false;
    // Covering 1 x 1 is the smallest scale the decoder has: 1/8. Its Y, Cb
    // and Cr planes are the same decode without the upsampling and colour
    // conversion to RGB, which nobody looks at here (a tenth of the check's
    // time; the entropy decoding that judges the bytes is the rest).
    const Size scaled = dct_covering_size(header.size, {1, 1});
    if (header.subsampling < 0 || header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK) {
      return static_cast<bool>(decode_jpeg_covering(jpeg, {1, 1}));
    }
    const int planes = header.subsampling == TJSAMP_GRAY ? 1 : 3;
    std::array<std::size_t, 3> offset{};
    std::size_t bytes = 0;
    for (int i = 0; i < planes; ++i) {
      offset[static_cast<std::size_t>(i)] = bytes;
      bytes += static_cast<std::size_t>(tjPlaneWidth(i, scaled.width, header.subsampling)) *
               static_cast<std::size_t>(tjPlaneHeight(i, scaled.height, header.subsampling));
    }
    std::vector<unsigned char> buffer(bytes);
    std::array<unsigned char*, 3> plane{};
    for (int i = 0; i < planes; ++i) plane[static_cast<std::size_t>(i)] = buffer.data() + offset[static_cast<std::size_t>(i)];
    return tjDecompressToYUVPlanes(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                                   static_cast<unsigned long>(jpeg.size()), plane.data(), scaled.width, nullptr,
                                   scaled.height, DECODE_FLAGS) == 0 ||
           only_trailing_warning(handle);
  } catch (const std::bad_alloc&) {
    return false;
  }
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

PictureResult decode_jpeg_resized(std::string_view jpeg, Size target) {
  require_positive(target, "decode_jpeg_resized");
  PictureResult decoded = decode_with(jpeg, [target](Size) { return target; });
  if (!decoded || Size{decoded.picture->width, decoded.picture->height} == target) return decoded;
  return resize_lanczos(*decoded.picture, target);
}

RgbaPicture to_rgba(const Picture& picture) {
  require_consistent(picture, "to_rgba");
  RgbaPicture out;
  out.width = picture.width;
  out.height = picture.height;
  out.rgba.resize(out.row_bytes() * static_cast<std::size_t>(out.height));
  const std::uint8_t* in = picture.rgb.data();
  std::uint8_t* pixel = out.rgba.data();
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  for (std::size_t i = 0; i < count; ++i, in += 3, pixel += 4) {
    pixel[0] = in[0];
    pixel[1] = in[1];
    pixel[2] = in[2];
    pixel[3] = 255;
  }
  return out;
}

namespace {

RgbaResult rgba_failure(std::string message) { return failure_of<RgbaResult>(std::move(message)); }
RgbaResult rgba_success(RgbaPicture picture) { return success_of<RgbaResult>(std::move(picture)); }

RgbaPicture blank_rgba(Size size) {
  RgbaPicture picture;
  picture.width = size.width;
  picture.height = size.height;
  picture.rgba.resize(picture.row_bytes() * static_cast<std::size_t>(size.height));
  return picture;
}

// Plane rows start at multiples of 32 bytes, where libswscale's SIMD loads
// want them, and every plane buffer keeps READ_SLACK bytes behind its last
// row (see scale_into).
int plane_stride(int width) { return (width + 31) & ~31; }

// A frame's planes run to megabytes; fresh buffers for every frame would
// cost their page faults each time, so each thread keeps its scratch planes.
struct PlaneScratch {
  std::array<std::vector<std::uint8_t>, 3> decoded;
  std::array<std::vector<std::uint8_t>, 3> resized;
};

PlaneScratch& thread_planes() { return per_thread<PlaneScratch>(); }

std::uint8_t* plane_buffer(std::vector<std::uint8_t>& buffer, int stride, int height) {
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) + READ_SLACK;
  if (buffer.size() < bytes) buffer.resize(bytes);
  return buffer.data();
}

// Each plane is a grey picture of its own, so nothing is converted; exact
// rounding keeps a flat plane flat (the fast vertical filter can be a step
// off).
constexpr int PLANE_FLAGS = SWS_LANCZOS | SWS_ACCURATE_RND;

// target * extent / full, rounded half up: how long a plane reaching
// `extent` pixels becomes when the picture's `full` pixels become `target`.
int scale_side(int target, int extent, int full) {
  return static_cast<int>((2LL * target * extent + full) / (2LL * full));
}

// The RGB path, for JPEGs whose planes the decoder can't hand over.
RgbaResult decode_rgba_through_rgb(std::string_view jpeg, Size target) {
  PictureResult decoded = decode_jpeg_resized(jpeg, target);
  if (!decoded) return rgba_failure(std::move(decoded.error));
  return rgba_success(to_rgba(*decoded.picture));
}

// How a decode into a caller's pixels went.
enum class PlanesOutcome : std::uint8_t {
  done,         // every pixel of the target was written
  failed,       // the bytes do not make a whole picture (see `error`)
  unsupported,  // the decoder can't hand over this JPEG's planes; take the RGB path
};

struct PlanesResult {
  PlanesOutcome outcome = PlanesOutcome::done;
  std::string error;  // names the failing call when failed
};

PlanesResult planes_failed(std::string error) { return {PlanesOutcome::failed, std::move(error)}; }

// `jpeg` (whose header is `header`) resized to exactly `target` with
// Lanczos, written as `pixel_format` (TJPF_RGB or TJPF_RGBA) into `out`,
// whose rows lie `pitch` bytes apart. The decoder hands over its Y, Cb and
// Cr planes before any colour conversion (DCT-scaled as dct_covering_size
// allows); each plane is resized to the target on its own, and TurboJPEG's
// SIMD converter turns the result into pixels. Scaling one 8-bit plane at a
// time keeps libswscale on its SIMD paths, and the chroma planes are
// enlarged from their subsampled size by Lanczos instead of by the
// decoder's upsampler: about a quarter of the CPU of decoding to RGB and
// resizing that, for a card as for a live frame.
PlanesResult decode_planes_into(tjhandle handle, const Header& header, std::string_view jpeg, Size target,
                                unsigned char* out, int pitch, int pixel_format) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  const auto length = static_cast<unsigned long>(jpeg.size());
  const Size scaled = dct_covering_size(header.size, target);
  if (scaled == target) {
    // Nothing to resize: the decoder writes the pixels in place itself.
    if (tjDecompress2(handle, bytes, length, out, target.width, pitch, target.height, pixel_format, DECODE_FLAGS) !=
            0 &&
        !only_trailing_warning(handle)) {
      return planes_failed(tj_error("tjDecompress2", handle));
    }
    return {};
  }
  if (header.subsampling < 0 || header.colorspace == TJCS_CMYK || header.colorspace == TJCS_YCCK) {
    return {PlanesOutcome::unsupported, {}};
  }
  const bool grey = header.subsampling == TJSAMP_GRAY;
  const int planes = grey ? 1 : 3;
  PlaneScratch& scratch = thread_planes();
  std::array<unsigned char*, 3> decoded{};
  std::array<int, 3> decoded_stride{};
  std::array<Size, 3> decoded_size{};
  for (int i = 0; i < planes; ++i) {
    decoded_size[i] = {tjPlaneWidth(i, scaled.width, header.subsampling),
                       tjPlaneHeight(i, scaled.height, header.subsampling)};
    if (decoded_size[i].width < 1 || decoded_size[i].height < 1) return {PlanesOutcome::unsupported, {}};
    decoded_stride[i] = plane_stride(decoded_size[i].width);
    decoded[i] = plane_buffer(scratch.decoded[i], decoded_stride[i], decoded_size[i].height);
  }
  if (tjDecompressToYUVPlanes(handle, bytes, length, decoded.data(), scaled.width, decoded_stride.data(),
                              scaled.height, DECODE_FLAGS) != 0 &&
      !only_trailing_warning(handle)) {
    return planes_failed(tj_error("tjDecompressToYUVPlanes", handle));
  }
  std::array<const unsigned char*, 3> resized{};
  std::array<int, 3> resized_stride{};
  for (int i = 0; i < planes; ++i) {
    // The planes of a subsampled picture of odd size reach past its edge
    // (a 641-pixel row has 642 luma and 321 chroma samples). The luma
    // plane is scaled without its padding. A chroma sample covers two
    // pixels, so its plane is scaled whole at the picture's own scale
    // (rounded: off by half a pixel at most at the far edge) and its
    // first target-size part is what lies on the picture.
    Size source = scaled;
    Size plane_target = target;
    if (i > 0) {
      source = decoded_size[i];
      const Size extent{source.width * (tjMCUWidth[header.subsampling] / 8),
                        source.height * (tjMCUHeight[header.subsampling] / 8)};
      plane_target = {std::max(target.width, scale_side(target.width, extent.width, scaled.width)),
                      std::max(target.height, scale_side(target.height, extent.height, scaled.height))};
    }
    SwsContext* context = thread_scalers().get(source, plane_target, AV_PIX_FMT_GRAY8, PLANE_FLAGS);
    if (context == nullptr) return {PlanesOutcome::unsupported, {}};
    const int stride = plane_stride(plane_target.width);
    std::uint8_t* plane = plane_buffer(scratch.resized[i], stride, plane_target.height);
    const std::uint8_t* const in_planes[4] = {decoded[i], nullptr, nullptr, nullptr};
    const int in_stride[4] = {decoded_stride[i], 0, 0, 0};
    std::uint8_t* const out_planes[4] = {plane, nullptr, nullptr, nullptr};
    const int out_stride[4] = {stride, 0, 0, 0};
    if (sws_scale(context, in_planes, in_stride, 0, source.height, out_planes, out_stride) != plane_target.height) {
      return planes_failed("sws_scale: " + size_text(source) + " to " + size_text(plane_target) + " failed");
    }
    resized[i] = plane;
    resized_stride[i] = stride;
  }
  if (tjDecodeYUVPlanes(handle, resized.data(), resized_stride.data(), grey ? TJSAMP_GRAY : TJSAMP_444, out,
                        target.width, pitch, target.height, pixel_format, 0) != 0) {
    return planes_failed(tj_error("tjDecodeYUVPlanes", handle));
  }
  return {};
}

// Rows [top, top + rows) and columns [left, left + columns) of `canvas`
// set to `colour`: one row is written pixel by pixel, the others copied.
void fill_rect(Picture& canvas, int left, int top, int columns, int rows, Rgb colour) {
  if (columns <= 0 || rows <= 0) return;
  std::uint8_t* first = canvas.rgb.data() + static_cast<std::size_t>(top) * canvas.row_bytes() +
                        static_cast<std::size_t>(left) * 3;
  for (int x = 0; x < columns; ++x) {
    first[x * 3] = colour.r;
    first[x * 3 + 1] = colour.g;
    first[x * 3 + 2] = colour.b;
  }
  const std::size_t span = static_cast<std::size_t>(columns) * 3;
  for (int y = 1; y < rows; ++y) std::memcpy(first + static_cast<std::size_t>(y) * canvas.row_bytes(), first, span);
}

// The bands of a card's canvas around a picture of `shown` at `at`.
void fill_bands(Picture& canvas, Size shown, Point at, Rgb colour) {
  const int below = at.y + shown.height, right = at.x + shown.width;
  fill_rect(canvas, 0, 0, canvas.width, at.y, colour);
  fill_rect(canvas, 0, below, canvas.width, canvas.height - below, colour);
  fill_rect(canvas, 0, at.y, at.x, shown.height, colour);
  fill_rect(canvas, right, at.y, canvas.width - right, shown.height, colour);
}

// The RGB path, for JPEGs whose planes the decoder can't hand over.
PictureResult thumbnail_through_rgb(std::string_view jpeg, Size box, Rgb background) {
  Size size;
  PictureResult decoded = decode_with(jpeg, [&](Size full) {
    size = thumbnail_size(full, box);
    return size;
  });
  if (!decoded) return decoded;
  Picture& picture = *decoded.picture;
  if (size == Size{picture.width, picture.height}) return success(compose_centred(picture, box, background));
  PictureResult shrunk = resize_lanczos(picture, size);
  if (!shrunk) return shrunk;
  return success(compose_centred(*shrunk.picture, box, background));
}

}  // namespace

PictureResult render_thumbnail_jpeg(std::string_view jpeg, Size box, Rgb background) {
  require_positive(box, "render_thumbnail_jpeg");
  Decompressor decompressor;
  try {
    tjhandle handle = decompressor.get();
    Header header = read_header(handle, jpeg);
    if (!header.error.empty()) return failure(std::move(header.error));
    // The shown size never exceeds the box, so the picture is decoded
    // straight into its place on the canvas and only the bands are filled.
    const Size shown = thumbnail_size(header.size, box);
    const Point at = centred_offset(shown, box);
    Picture canvas = blank_picture(box);
    unsigned char* place = canvas.rgb.data() + static_cast<std::size_t>(at.y) * canvas.row_bytes() +
                           static_cast<std::size_t>(at.x) * 3;
    PlanesResult planes =
        decode_planes_into(handle, header, jpeg, shown, place, static_cast<int>(canvas.row_bytes()), TJPF_RGB);
    if (planes.outcome == PlanesOutcome::unsupported) return thumbnail_through_rgb(jpeg, box, background);
    if (planes.outcome == PlanesOutcome::failed) return failure(std::move(planes.error));
    fill_bands(canvas, shown, at, background);
    return success(std::move(canvas));
  } catch (const std::bad_alloc&) {
    return failure("render_thumbnail_jpeg: out of memory");
  }
}

RgbaResult decode_jpeg_rgba(std::string_view jpeg, Size target) {
  require_positive(target, "decode_jpeg_rgba");
  Decompressor decompressor;
  try {
    tjhandle handle = decompressor.get();
    Header header = read_header(handle, jpeg);
    if (!header.error.empty()) return rgba_failure(std::move(header.error));
    RgbaPicture out = blank_rgba(target);
    PlanesResult planes = decode_planes_into(handle, header, jpeg, target, out.rgba.data(),
                                             static_cast<int>(out.row_bytes()), TJPF_RGBA);
    if (planes.outcome == PlanesOutcome::unsupported) return decode_rgba_through_rgb(jpeg, target);
    if (planes.outcome == PlanesOutcome::failed) return rgba_failure(std::move(planes.error));
    return rgba_success(std::move(out));
  } catch (const std::bad_alloc&) {
    return rgba_failure("decode_jpeg_rgba: out of memory");
  }
}

std::vector<RowBand> changed_rows(const RgbaPicture& before, const RgbaPicture& after, int join_gap) {
  if (before.width != after.width || before.height != after.height || !before.consistent()) {
    return {{0, after.height}};
  }
  std::vector<RowBand> bands;
  const std::size_t row = after.row_bytes();
  for (int y = 0; y < after.height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * row;
    if (std::memcmp(before.rgba.data() + at, after.rgba.data() + at, row) == 0) continue;
    if (!bands.empty() && y - (bands.back().first + bands.back().count) < join_gap) {
      bands.back().count = y + 1 - bands.back().first;
    } else {
      bands.push_back({y, 1});
    }
  }
  return bands;
}

}  // namespace deskmora::ui

namespace deskmora::ui {

bool write_pixels(const RgbaPicture& picture, const PixelBuffer& buffer) {
  if (!picture.consistent() || buffer.data == nullptr || picture.width > buffer.size.width ||
      picture.height > buffer.size.height || buffer.stride < picture.width * 4) {
    return false;
  }
  const PixelLayout layout = buffer.layout;
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* from = picture.pixel(0, y);
    std::uint8_t* to = buffer.data + static_cast<std::size_t>(y) * static_cast<std::size_t>(buffer.stride);
    if constexpr (std::endian::native == std::endian::little) {
      // Whole words, which the compiler turns into vector shuffles: a byte
      // at offset n of a little-endian word is its bits 8n to 8n + 7.
      const unsigned red = 8u * static_cast<unsigned>(layout.red);
      const unsigned green = 8u * static_cast<unsigned>(layout.green);
      const unsigned blue = 8u * static_cast<unsigned>(layout.blue);
      for (int x = 0; x < picture.width; ++x, from += 4, to += 4) {
        const std::uint32_t word = std::uint32_t{from[0]} << red | std::uint32_t{from[1]} << green |
                                   std::uint32_t{from[2]} << blue;
        std::memcpy(to, &word, 4);
      }
    } else {
      const int spare = 6 - layout.red - layout.green - layout.blue;
      for (int x = 0; x < picture.width; ++x, from += 4, to += 4) {
        to[spare] = 0;
        to[layout.red] = from[0];
        to[layout.green] = from[1];
        to[layout.blue] = from[2];
      }
    }
  }
  return true;
}

}  // namespace deskmora::ui
