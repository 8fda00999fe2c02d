// Decoding JPEG bytes: sizes and pixels of good pictures, DCT scaling, and
// failures as values for every kind of bad input.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/ui/imaging.h"
#include "test_pictures.h"

namespace deskmora::ui {
namespace {

using testing::desktop;
using testing::encode_jpeg;
using testing::make_picture;
using testing::solid;

TEST(DecodeJpegTest, GivesTheEncodedSizeAndColours) {
  struct Row {
    int width, height, quality, subsampling;
  };
  const Row rows[] = {{640, 360, 50, TJSAMP_420}, {1600, 900, 65, TJSAMP_420}, {641, 361, 90, TJSAMP_444},
                      {1, 1, 90, TJSAMP_420},     {17, 3, 90, TJSAMP_422},     {33, 65, 90, TJSAMP_GRAY}};
  const Rgb colour{200, 120, 40};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    const Rgb expected = row.subsampling == TJSAMP_GRAY ? Rgb{135, 135, 135} : colour;
    std::string jpeg = encode_jpeg(solid(row.width, row.height, colour), row.quality, row.subsampling);
    ASSERT_EQ(jpeg_size(jpeg), (Size{row.width, row.height}));
    // The check of a card out of view, on every subsampling and odd size.
    EXPECT_TRUE(jpeg_decodes(jpeg));
    PictureResult decoded = decode_jpeg(jpeg);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_TRUE(decoded.error.empty());
    const Picture& picture = *decoded.picture;
    ASSERT_TRUE(picture.consistent());
    EXPECT_EQ(picture.width, row.width);
    EXPECT_EQ(picture.height, row.height);
    EXPECT_LE(testing::channel_distance(picture.pixel(0, 0), expected), 3);
    EXPECT_LE(testing::channel_distance(picture.pixel(row.width - 1, row.height - 1), expected), 3);
  }
}

TEST(DecodeJpegTest, KeepsWhereThingsAre) {
  // Left half black, right half white: the decoded edge stays in the middle.
  Picture split = make_picture(64, 16, [](int x, int) { return x < 32 ? Rgb{0, 0, 0} : Rgb{255, 255, 255}; });
  PictureResult decoded = decode_jpeg(encode_jpeg(split, 95, TJSAMP_444));
  ASSERT_TRUE(decoded) << decoded.error;
  for (int x : {0, 10, 28}) EXPECT_LT(decoded.picture->pixel(x, 8)[0], 20) << x;
  for (int x : {35, 50, 63}) EXPECT_GT(decoded.picture->pixel(x, 8)[0], 235) << x;
}

struct BadBytes {
  const char* description;
  std::string bytes;
  bool header_readable;
};

const std::string& good_jpeg() {
  static const std::string jpeg = encode_jpeg(desktop(640, 360), 50);
  return jpeg;
}

// A small JPEG whose header claims another size.
std::string forged_size(int width, int height) {
  std::string jpeg = encode_jpeg(solid(16, 16, {1, 2, 3}), 90);
  // The SOF0 segment: FF C0, length (2), precision (1), height (2), width (2).
  const std::size_t sof = jpeg.find("\xff\xc0");
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height & 0xff);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width & 0xff);
  return jpeg;
}

// A CMYK JPEG, as print software writes them: no screen is one, and the
// RGB decoder refuses its colour conversion.
std::string cmyk_jpeg() {
  const int width = 64, height = 48;
  std::vector<unsigned char> cmyk(static_cast<std::size_t>(width) * height * 4, 0x40);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(handle, cmyk.data(), width, 0, height, TJPF_CMYK, &out, &size, TJSAMP_420, 90, 0);
  std::string bytes = rc == 0 ? std::string(reinterpret_cast<const char*>(out), size) : std::string();
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

std::vector<BadBytes> bad_inputs() {
  const std::string good = encode_jpeg(desktop(640, 360), 50);
  std::mt19937 random(20261220);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xff);
  static const char png_start[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0";
  const std::string png(png_start, sizeof png_start - 1);
  return {
      {"empty", "", false},
      {"one byte", "\xff", false},
      {"start of image only", "\xff\xd8", false},
      {"PNG magic", png, false},
      {"random bytes", noise, false},
      {"text", "<html>not a picture</html>", false},
      {"header but no scan", good.substr(0, 700), true},
      {"cut in the middle", good.substr(0, good.size() / 2), true},
      {"last bytes missing", good.substr(0, good.size() - 40), true},
      {"header claims 20000 x 20000", forged_size(20000, 20000), false},
      {"header claims 65500 x 65500", forged_size(65500, 65500), false},
      {"header claims more pixels than twice 4K", forged_size(3841, 4320), false},
      {"header claims twice 4K, data of 16 x 16", forged_size(3840, 4320), true},
      {"header claims 16 x 17, data of 16 x 16", forged_size(16, 17), true},
      {"CMYK", cmyk_jpeg(), true},
  };
}

TEST(DecodeJpegTest, BadBytesGiveAnErrorValue) {
  for (const BadBytes& input : bad_inputs()) {
    SCOPED_TRACE(input.description);
    EXPECT_EQ(jpeg_size(input.bytes).has_value(), input.header_readable);
    PictureResult full = decode_jpeg(input.bytes);
    EXPECT_FALSE(full);
    EXPECT_FALSE(full.picture.has_value());
    EXPECT_FALSE(full.error.empty());
    EXPECT_FALSE(jpeg_decodes(input.bytes));
    EXPECT_FALSE(decode_jpeg_covering(input.bytes, {212, 119}));
    EXPECT_FALSE(render_thumbnail_jpeg(input.bytes, {212, 119}));
    EXPECT_FALSE(decode_jpeg_resized(input.bytes, {1100, 619}));
    // A bad picture leaves nothing behind that spoils the next good one.
    EXPECT_TRUE(decode_jpeg(good_jpeg()));
    EXPECT_TRUE(render_thumbnail_jpeg(good_jpeg(), {212, 119}));
  }
}

// The same picture without its Huffman tables: a decoder then takes the
// standard ones, which are what the encoder used.
std::string without_huffman_tables(const std::string& jpeg) {
  std::string out = jpeg.substr(0, 2);
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == 0xDA) break;  // the scan: everything from here on is kept
    const std::size_t length = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
    if (marker != 0xC4) out.append(jpeg, at, 2 + length);
    at += 2 + length;
  }
  return out + jpeg.substr(at);
}

std::string progressive_jpeg(const Picture& picture) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(handle, picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, &out, &size,
                             TJSAMP_420, 80, TJFLAG_PROGRESSIVE);
  std::string bytes = rc == 0 ? std::string(reinterpret_cast<const char*>(out), size) : std::string();
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

TEST(DecodeJpegTest, APictureWithoutTablesOfItsOwnDecodesTheSameWhateverCameBefore) {
  // A progressive picture brings tables fitted to it; a picture that brings
  // none must not be read with them.
  const std::string before = progressive_jpeg(desktop(320, 180));
  ASSERT_TRUE(decode_jpeg(before));
  const std::string bare = without_huffman_tables(encode_jpeg(desktop(160, 90), 60));
  ASSERT_EQ(bare.find("\xFF\xC4"), std::string::npos);
  const PictureResult reference = decode_jpeg(bare);
  ASSERT_TRUE(reference) << reference.error;

  struct Path {
    const char* description;
    std::function<bool(std::string_view)> decode;
  };
  const Path paths[] = {
      {"decode_jpeg", [&](std::string_view j) { return decode_jpeg(j) && decode_jpeg(j).picture->rgb == reference.picture->rgb; }},
      {"jpeg_decodes", [](std::string_view j) { return jpeg_decodes(j); }},
      {"decode_jpeg_covering", [](std::string_view j) { return static_cast<bool>(decode_jpeg_covering(j, {40, 20})); }},
      {"render_thumbnail_jpeg", [](std::string_view j) { return static_cast<bool>(render_thumbnail_jpeg(j, {104, 58})); }},
      {"decode_jpeg_resized", [](std::string_view j) { return static_cast<bool>(decode_jpeg_resized(j, {120, 70})); }},
      {"decode_jpeg_rgba", [](std::string_view j) { return static_cast<bool>(decode_jpeg_rgba(j, {120, 70})); }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.description);
    for (const std::string* previous : {&before, &good_jpeg(), &bare}) {
      jpeg_size(*previous);
      ASSERT_TRUE(decode_jpeg(*previous));
      EXPECT_TRUE(path.decode(bare));
    }
  }
}

TEST(DecodeJpegTest, ErrorsNameTheFailingCall) {
  EXPECT_EQ(decode_jpeg("").error.rfind("tjDecompressHeader3:", 0), 0u);
  std::string good = encode_jpeg(desktop(640, 360), 50);
  EXPECT_EQ(decode_jpeg(good.substr(0, good.size() / 2)).error.rfind("tjDecompress2:", 0), 0u);
}

TEST(DecodeJpegTest, DamagedBytesNeverCrash) {
  // Every outcome is allowed except a crash or an exception; a success must
  // still be a whole picture of the header's size.
  const std::string good = encode_jpeg(desktop(160, 90), 60);
  std::mt19937 random(6);
  for (int round = 0; round < 400; ++round) {
    std::string damaged = good;
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) {
      damaged[random() % damaged.size()] = static_cast<char>(random() & 0xff);
    }
    if (round % 5 == 0) damaged.resize(random() % damaged.size());
    PictureResult result = decode_jpeg(damaged);
    if (result) {
      ASSERT_TRUE(result.picture->consistent());
      ASSERT_EQ(jpeg_size(damaged), (Size{result.picture->width, result.picture->height}));
    } else {
      ASSERT_FALSE(result.error.empty());
    }
    PictureResult thumbnail = render_thumbnail_jpeg(damaged, {104, 58});
    if (thumbnail) {
      ASSERT_EQ((Size{thumbnail.picture->width, thumbnail.picture->height}), (Size{104, 58}));
    }
    ASSERT_TRUE(decode_jpeg(good)) << "round " << round;
  }
}

TEST(DecodeJpegCoveringTest, PicksTheSmallestScaleThatStillCovers) {
  struct Row {
    Size full;
    Size at_least;
    Size expected;
  };
  const Row rows[] = {
      {{640, 360}, {212, 119}, {320, 180}},   // 1/2; 1/4 (160 x 90) would be too small
      {{640, 360}, {103, 58}, {160, 90}},     // 1/4
      {{640, 360}, {80, 45}, {80, 45}},       // 1/8 exactly
      {{640, 360}, {79, 40}, {80, 45}},       // nothing smaller than 1/8
      {{640, 360}, {320, 181}, {640, 360}},   // 1/2 is one row short: full size
      {{640, 360}, {572, 322}, {640, 360}},   // full size
      {{640, 360}, {2000, 2000}, {640, 360}}, // never above full size
      {{1600, 900}, {1100, 619}, {1600, 900}},
      {{1600, 900}, {800, 450}, {800, 450}},
      {{641, 361}, {321, 181}, {321, 181}},   // odd sizes round up
      {{641, 361}, {0, 0}, {81, 46}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.full.width) + " for " + std::to_string(row.at_least.width) + "x" +
                 std::to_string(row.at_least.height));
    std::string jpeg = encode_jpeg(desktop(row.full.width, row.full.height), 70);
    PictureResult decoded = decode_jpeg_covering(jpeg, row.at_least);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ((Size{decoded.picture->width, decoded.picture->height}), row.expected);
    EXPECT_TRUE(decoded.picture->consistent());
  }
}

TEST(DecodeJpegCoveringTest, ScaledDecodeShowsTheSamePicture) {
  // A 1/2 decode against the full decode shrunk by Lanczos to that size. The
  // two filters differ on the fine strokes of the pattern (about 4.5 of 255
  // on average); a shifted, mirrored or channel-swapped picture is off by 30
  // and more.
  std::string jpeg = encode_jpeg(desktop(640, 360), 50);
  PictureResult half = decode_jpeg_covering(jpeg, {320, 180});
  PictureResult full = decode_jpeg(jpeg);
  ASSERT_TRUE(half && full);
  PictureResult shrunk = resize_lanczos(*full.picture, {320, 180});
  ASSERT_TRUE(shrunk) << shrunk.error;
  EXPECT_LT(testing::mean_abs_difference(*half.picture, *shrunk.picture), 6.0);
}

}  // namespace
}  // namespace deskmora::ui
