// Screen pictures from JPEG bytes to what a card or a live view shows:
// TurboJPEG decoding (with its DCT scaling where a picture is only shrunk),
// Lanczos resampling with libswscale, the fit-inside-a-box arithmetic and
// composition onto a filled canvas. Nothing here touches Tk, so every
// function may run on a worker thread; decoders and resampling contexts are
// kept per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/ui/picture.h"

namespace deskmora::ui {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// "#08131f": the bands around a card's picture.
inline constexpr Rgb CARD_PICTURE_BACKGROUND{0x08, 0x13, 0x1f};

// A JPEG whose header claims more than this is refused before any memory is
// set aside for it: the console asks for 2560 px wide at most, and a header
// of a few bytes must not make it allocate gigabytes (65500 x 65500 is legal
// JPEG). Twice a 4K screen, about 50 MB decoded.
inline constexpr int MAX_PICTURE_SIDE = 16384;
inline constexpr long long MAX_PICTURE_PIXELS = 2LL * 3840 * 2160;

// A picture, or why there is none. Decoding and resampling report their
// failures this way and never throw for bad input.
struct PictureResult {
  std::optional<Picture> picture;
  std::string error;  // names the failing call, e.g. "tjDecompressHeader3: Not a JPEG file..."

  explicit operator bool() const { return picture.has_value(); }
};

// --- Sizes. Every rounding below takes halves to the even neighbour and is
// exact (integer arithmetic), so 562.5 gives 562 and 697.5 gives 698.

// The size a card shows `source` at inside `box`: a picture that already
// fits keeps its size (it is never enlarged); otherwise it is shrunk with its
// aspect ratio kept until it touches the box, the free side rounded and at
// least 1 px. Throws std::invalid_argument for a size below 1 x 1.
Size thumbnail_size(Size source, Size box);

// The largest size with the source's proportions that fits the available
// area, scaling up as well as down: each of the four values is raised to at
// least 1, then scale = min(aw / sw, ah / sh) and each side is rounded and at
// least 1. Never fails.
Size fit_image_size(int source_width, int source_height, int available_width, int available_height);

// The live view's target: with `fill_area` the whole area (each side at
// least 1) whatever the source's proportions, else fit_image_size.
Size display_image_size(int source_width, int source_height, int available_width, int available_height,
                        bool fill_area);

// Where `inner` goes to sit centred in `outer`: ((ow - iw) // 2, (oh - ih) // 2),
// rounded down (negative when `inner` is the larger).
Point centred_offset(Size inner, Size outer);

// --- Decoding (TurboJPEG, to 8-bit RGB).

// The width and height in the JPEG's header, or nothing when the header is
// unreadable or claims more than the limits above.
std::optional<Size> jpeg_size(std::string_view jpeg);

// Decodes the whole picture at its own size. The one rule for every picture
// the console shows: the bytes count when the whole picture decodes. A
// libjpeg warning that says data is missing or corrupt (a truncated
// transfer, a bad Huffman code, a segment cut short) is a failure, since a
// picture whose missing part came out grey must not replace a card's last
// good one; the warning about stray bytes just before the end-of-picture
// marker ("2 extraneous bytes before marker 0xd9", which some encoders always
// leave) comes after every pixel was decoded, and the picture counts. Bytes
// after the end-of-picture marker are not looked at.
PictureResult decode_jpeg(std::string_view jpeg);

// Whether decode_jpeg would succeed, judged by a decode at 1/8 scale to the
// picture's planes (the same entropy decoding and the same warnings for a
// fraction of the cost): the check for a card out of view, whose picture is
// rendered later.
bool jpeg_decodes(std::string_view jpeg);

// The size the decoder's DCT scaling gives `full` at the smallest of its
// scales that still covers `at_least` in both sides; `full` when none does.
// Of TurboJPEG's M/8 scales (tjGetScalingFactors) only 1/2, 1/4 and 1/8 are
// taken: libjpeg-turbo has SIMD inverse DCTs for those alone, and the others
// cost more than the full decode they would shorten (here, a 1920 x 1080
// q82 screen: 4.8 ms to full-size planes, 9.7 ms at 7/8, 6.4 ms at 3/4,
// 5.5 ms at 5/8), besides being blurrier than Lanczos from the full size.
Size dct_covering_size(Size full, Size at_least);

// Decodes at dct_covering_size(full, at_least), so Lanczos is left only the
// last, smaller part of a shrink.
PictureResult decode_jpeg_covering(std::string_view jpeg, Size at_least);

// --- Resampling (libswscale, SWS_LANCZOS with full-chroma input and output
// and accurate rounding).

// `source` resized to exactly `target`; a copy when the sizes already agree.
// Fails as a value when libswscale cannot set up or run; throws
// std::invalid_argument for an inconsistent source or a target below 1 x 1.
PictureResult resize_lanczos(const Picture& source, Size target);

// --- Composition.

// A canvas of exactly `canvas`, filled with `background`, with `picture`
// pasted at centred_offset (cut where it is larger than the canvas).
Picture compose_centred(const Picture& picture, Size canvas, Rgb background);

// --- What an arriving picture becomes.

// A card's picture area of exactly `box`: `source` at thumbnail_size, centred
// on `background`. The source is left as it is, so a card can be rendered
// again at another size from it.
PictureResult render_thumbnail(const Picture& source, Size box, Rgb background = CARD_PICTURE_BACKGROUND);

// The same straight from JPEG bytes: the size is worked out from the JPEG's
// full size (so it equals render_thumbnail of the full decode), the
// decoder's DCT scaling does the coarse part of the shrink, and the rest goes
// through the planes as for decode_jpeg_rgba, written straight into its
// place on the canvas. Fails as a value like decode_jpeg.
PictureResult render_thumbnail_jpeg(std::string_view jpeg, Size box, Rgb background = CARD_PICTURE_BACKGROUND);

// JPEG bytes decoded and resized to exactly `target` (DCT scaling first when
// the picture is shrunk in both sides); for the live view, whose target comes
// from display_image_size of jpeg_size.
PictureResult decode_jpeg_resized(std::string_view jpeg, Size target);

// --- Live frames: 4-byte pixels, the layout a Tk photo keeps.

// Rows top to bottom, 4 bytes a pixel (R, G, B, A), no padding between rows.
// Every picture made here is opaque (A = 255). A photo takes this layout
// with a single copy, where 3-byte pixels cost it a loop over every pixel.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  std::size_t row_bytes() const { return static_cast<std::size_t>(width) * 4; }
  bool consistent() const {
    return width > 0 && height > 0 && rgba.size() == row_bytes() * static_cast<std::size_t>(height);
  }
  const std::uint8_t* pixel(int x, int y) const {
    return rgba.data() + static_cast<std::size_t>(y) * row_bytes() + static_cast<std::size_t>(x) * 4;
  }
};

struct RgbaResult {
  std::optional<RgbaPicture> picture;
  std::string error;  // names the failing call

  explicit operator bool() const { return picture.has_value(); }
};

// JPEG bytes decoded and resized to exactly `target` with Lanczos, for a
// live view's photo. The decoder hands over its Y, Cb and Cr planes before
// any colour conversion (DCT-scaled as dct_covering_size allows); each plane
// is resized to the target on its own, and TurboJPEG's SIMD converter turns
// the result into RGBA. Scaling one 8-bit plane at a time keeps libswscale
// on its SIMD paths, and the chroma planes are enlarged from their
// subsampled size by Lanczos instead of by the decoder's upsampler: about a
// quarter of the CPU of decoding to RGB and resizing that. JPEGs whose
// planes the decoder can't hand over take the RGB path; a CMYK one is then
// refused there as decode_jpeg refuses it (no screen is CMYK). Fails as a
// value like decode_jpeg; throws std::invalid_argument for a target below
// 1 x 1.
RgbaResult decode_jpeg_rgba(std::string_view jpeg, Size target);

// An RGB picture as opaque RGBA.
RgbaPicture to_rgba(const Picture& picture);

// Rows [first, first + count) of a picture.
struct RowBand {
  int first = 0;
  int count = 0;
  bool operator==(const RowBand&) const = default;
};

// Memory that something else shows, such as an X shared image: rows of
// 4-byte pixels with red, green and blue at the byte offsets `red`, `green`
// and `blue` of each pixel and the fourth byte zero. `owner` keeps
// the memory alive for as long as a worker still writes into it, after the
// one who shows it has let it go.
struct PixelLayout {
  int red = 0;
  int green = 1;
  int blue = 2;
  bool operator==(const PixelLayout&) const = default;
};
struct PixelBuffer {
  std::shared_ptr<void> owner;
  std::uint8_t* data = nullptr;
  int stride = 0;  // bytes from one row to the next
  Size size;       // the most it holds
  PixelLayout layout;
};

// Writes `picture` into the top left of `buffer` in its layout. False (and
// nothing written) when the picture is larger than the buffer or
// inconsistent.
bool write_pixels(const RgbaPicture& picture, const PixelBuffer& buffer);

// Where `after` differs from `before`: the bands of rows that changed, in
// order, bands fewer than `join_gap` rows apart taken as one. Nothing when
// the two are equal; the whole of `after` when their sizes differ. A
// classroom screen mostly changes in a few lines (typing, a cursor, a
// clock), so a live view puts only those rows into its photo.
std::vector<RowBand> changed_rows(const RgbaPicture& before, const RgbaPicture& after, int join_gap = 16);

}  // namespace deskmora::ui
