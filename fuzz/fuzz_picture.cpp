// libFuzzer harness for the screen picture path: a JPEG's header check, the
// 1/8-scale acceptance check, decoding (whole, DCT-scaled, resized), Lanczos
// scaling, composition onto a card's picture area, and a live view's frame.
// The first nine bytes choose the sizes asked for (a card's box, a live
// view's target, the display mode); the rest is what a computer sent as its
// screen.
//
// Properties checked beyond "no crash, no sanitizer report, nothing thrown":
// - a header is read, or refused, within MAX_PICTURE_SIDE and
//   MAX_PICTURE_PIXELS, and nothing decodes whose header is refused;
// - every picture made has exactly the size asked for and exactly the bytes
//   that size calls for (a refusal is a value with its reason);
// - the 1/8-scale check accepts exactly what the whole decode accepts;
// - a card's picture keeps its proportions inside the box, on the
//   background; a live frame is opaque and its changed rows lie on it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/app/live_view/live_frame.h"
#include "console/ui/imaging.h"

namespace {

using deskmora::ui::Picture;
using deskmora::ui::PictureResult;
using deskmora::ui::RgbaPicture;
using deskmora::ui::Size;

constexpr std::size_t PARAMETER_BYTES = 9;

// Whole-size decodes are only asked of pictures up to about two screens'
// worth of pixels: larger ones would only slow the fuzzer down in the
// decoder's inverse DCT, which the scaled paths reach anyway.
constexpr long long FULL_DECODE_PIXELS = 2LL * 1920 * 1080;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz_picture: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

int side_from(const std::uint8_t* bytes, int limit) {
  return 1 + static_cast<int>((static_cast<unsigned>(bytes[0]) << 8 | bytes[1]) % static_cast<unsigned>(limit));
}

std::string text_of(Size size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

void check_picture(const PictureResult& result, Size expected, const char* what) {
  if (!result) {
    if (result.error.empty()) fail(what, "a refusal without a reason");
    return;
  }
  const Picture& picture = *result.picture;
  if (!picture.consistent()) fail(what, "picture size and bytes disagree");
  if (Size{picture.width, picture.height} != expected) {
    fail(what, text_of({picture.width, picture.height}) + " made, " + text_of(expected) + " asked");
  }
}

void check_rgba(const RgbaPicture& picture, Size expected, const char* what) {
  if (!picture.consistent()) fail(what, "picture size and bytes disagree");
  if (Size{picture.width, picture.height} != expected) {
    fail(what, text_of({picture.width, picture.height}) + " made, " + text_of(expected) + " asked");
  }
  for (std::size_t i = 3; i < picture.rgba.size(); i += 4) {
    if (picture.rgba[i] != 255) fail(what, "a pixel not opaque");
  }
}

// A card's picture: `box` exactly, the thumbnail centred, the background
// wherever the thumbnail leaves a band.
void check_card(const PictureResult& result, Size source, Size box, const char* what) {
  check_picture(result, box, what);
  if (!result) return;
  const Size inner = deskmora::ui::thumbnail_size(source, box);
  if (inner.width < 1 || inner.height < 1 || inner.width > box.width || inner.height > box.height) {
    fail(what, "thumbnail " + text_of(inner) + " outside box " + text_of(box));
  }
  if (inner.width < box.width || inner.height < box.height) {
    // Centring rounds down, so a band always reaches the far corner.
    const std::uint8_t* corner = result.picture->pixel(box.width - 1, box.height - 1);
    const deskmora::ui::Rgb band = deskmora::ui::CARD_PICTURE_BACKGROUND;
    if (corner[0] != band.r || corner[1] != band.g || corner[2] != band.b) fail(what, "the band is not background");
  }
}

void check_live_frame(const deskmora::LiveFrame& frame, std::optional<Size> source, Size area, bool fill) {
  if (!frame.error.empty()) fail("render_live_frame", "a request failure for bytes that came");
  if (!frame.picture) {
    if (frame.render_error.empty()) fail("render_live_frame", "no picture and no reason");
    return;
  }
  if (!source) fail("render_live_frame", "a picture from a refused header");
  const Size target = deskmora::ui::display_image_size(source->width, source->height, area.width, area.height, fill);
  check_rgba(*frame.picture, target, "render_live_frame");
  int next = 0;
  for (const deskmora::ui::RowBand& band : frame.changed) {
    if (band.count < 1 || band.first < next || band.first + band.count > frame.picture->height) {
      fail("render_live_frame", "changed rows outside the picture or out of order");
    }
    next = band.first + band.count;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < PARAMETER_BYTES) return 0;
  const Size box{side_from(data, 640), side_from(data + 2, 480)};
  const Size target{side_from(data + 4, 1024), side_from(data + 6, 1024)};
  const bool fill = (data[8] & 1) != 0;
  const bool with_base = (data[8] & 2) != 0;
  const std::string_view jpeg(reinterpret_cast<const char*>(data + PARAMETER_BYTES), size - PARAMETER_BYTES);

  const std::optional<Size> header = deskmora::ui::jpeg_size(jpeg);
  if (header) {
    if (header->width < 1 || header->height < 1 || header->width > deskmora::ui::MAX_PICTURE_SIDE ||
        header->height > deskmora::ui::MAX_PICTURE_SIDE ||
        static_cast<long long>(header->width) * header->height > deskmora::ui::MAX_PICTURE_PIXELS) {
      fail("jpeg_size", "a size beyond the limits let through: " + text_of(*header));
    }
  }
  const bool accepted = deskmora::ui::jpeg_decodes(jpeg);
  if (accepted && !header) fail("jpeg_decodes", "accepted a refused header");

  // The DCT-scaled decode covers what was asked, or is the full size.
  const PictureResult covering = deskmora::ui::decode_jpeg_covering(jpeg, target);
  if (covering) {
    if (!header) fail("decode_jpeg_covering", "a picture from a refused header");
    const Size scaled = deskmora::ui::dct_covering_size(*header, target);
    check_picture(covering, scaled, "decode_jpeg_covering");
    if (scaled != *header && (scaled.width < target.width || scaled.height < target.height)) {
      fail("dct_covering_size", text_of(scaled) + " does not cover " + text_of(target));
    }
  } else if (covering.error.empty()) {
    fail("decode_jpeg_covering", "a refusal without a reason");
  }

  if (header) {
    check_card(deskmora::ui::render_thumbnail_jpeg(jpeg, box), *header, box, "render_thumbnail_jpeg");
    check_picture(deskmora::ui::decode_jpeg_resized(jpeg, target), target, "decode_jpeg_resized");
    deskmora::ui::RgbaResult rgba = deskmora::ui::decode_jpeg_rgba(jpeg, target);
    if (rgba) {
      check_rgba(*rgba.picture, target, "decode_jpeg_rgba");
    } else if (rgba.error.empty()) {
      fail("decode_jpeg_rgba", "a refusal without a reason");
    }
  }

  if (header && static_cast<long long>(header->width) * header->height <= FULL_DECODE_PIXELS) {
    const PictureResult whole = deskmora::ui::decode_jpeg(jpeg);
    check_picture(whole, *header, "decode_jpeg");
    if (static_cast<bool>(whole) != accepted) {
      fail("jpeg_decodes", std::string(accepted ? "accepted" : "refused") + " what the whole decode " +
                               (whole ? "accepts" : "refuses: " + whole.error));
    }
    if (whole) {
      // What a card does with a picture it kept whole, and the pieces.
      const Picture& picture = *whole.picture;
      check_card(deskmora::ui::render_thumbnail(picture, box), *header, box, "render_thumbnail");
      check_picture(deskmora::ui::resize_lanczos(picture, target), target, "resize_lanczos");
      const Picture canvas = deskmora::ui::compose_centred(picture, box, deskmora::ui::CARD_PICTURE_BACKGROUND);
      if (!canvas.consistent() || Size{canvas.width, canvas.height} != box) fail("compose_centred", text_of(box));
      check_rgba(deskmora::ui::to_rgba(picture), *header, "to_rgba");
    }
  }

  // A live view's frame for an area of at least 320 x 240, compared with the
  // frame before it (the same bytes for the other display mode).
  const Size area{std::max(320, target.width), std::max(240, target.height)};
  auto bytes = std::make_shared<const std::string>(jpeg);
  std::shared_ptr<const RgbaPicture> base;
  if (with_base) base = deskmora::render_live_frame(bytes, area, !fill).picture;
  check_live_frame(deskmora::render_live_frame(bytes, area, fill, base), header, area, fill);
  return 0;
}
