// Pictures written into memory in another's pixel layout, as a worker writes
// a live frame into an X shared image.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/ui/imaging.h"

namespace deskmora::ui {
namespace {

// Writes small RGBA pictures into byte buffers filled with 0xEE and looks at which bytes changed.
// The parameterised test runs once for each channel layout, and a separate test gives write_pixels
// buffers and pictures it must refuse. The pictures made here start at 10, 100 and 200 in red,
// green and blue, ranges that do not overlap at these sizes, so a channel at the wrong byte is
// noticed.
RgbaPicture rgba_of(int width, int height) {
  RgbaPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.rgba.insert(picture.rgba.end(), {static_cast<std::uint8_t>(10 + x), static_cast<std::uint8_t>(100 + y),
                                               static_cast<std::uint8_t>(200 + x + y), 255});
    }
  }
  return picture;
}

// The description becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct LayoutCase {
  const char* description;
  PixelLayout layout;
};

class WritePixelsTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WritePixelsTest, PutsEachChannelAtItsByteAndTouchesNothingBeyondThePicture) {
  const RgbaPicture picture = rgba_of(5, 3);
  // Wider and taller than the picture, rows padded beyond their pixels.
  constexpr int STRIDE = 7 * 4 + 4;
  // Four rows of 32 bytes: 7 pixels take 28 and 4 are padding, while a picture row fills just 20.
  // Code that took the picture's width for the stride would put the second row in the wrong place.
  std::vector<std::uint8_t> memory(STRIDE * 4, 0xEE);
  const PixelBuffer buffer{nullptr, memory.data(), STRIDE, {7, 4}, GetParam().layout};
  ASSERT_TRUE(write_pixels(picture, buffer));
  const PixelLayout layout = GetParam().layout;
  // The four byte offsets 0 to 3 add up to 6, so taking away the three used leaves the unused one:
  // 6 - 2 - 1 - 0 = 3 for the first layout, 6 - 1 - 2 - 3 = 0 for the last.
  const int spare = 6 - layout.red - layout.green - layout.blue;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 7; ++x) {
      const std::uint8_t* at = memory.data() + y * STRIDE + x * 4;
      SCOPED_TRACE(testing::Message() << x << "," << y);
      if (x < picture.width && y < picture.height) {
        const std::uint8_t* from = picture.pixel(x, y);
        EXPECT_EQ(at[layout.red], from[0]);
        EXPECT_EQ(at[layout.green], from[1]);
        EXPECT_EQ(at[layout.blue], from[2]);
        // The unused byte is written as 0; the picture's alpha of 255 is not carried over.
        EXPECT_EQ(at[spare], 0);
      } else {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(at[i], 0xEE);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WritePixelsTest,
                         ::testing::Values(LayoutCase{"BgrxLikeALittleEndianTrueColourServer", {2, 1, 0}},
                                           LayoutCase{"RgbxInByteOrder", {0, 1, 2}},
                                           LayoutCase{"XrgbLikeABigEndianServer", {1, 2, 3}}),
                         [](const auto& row) { return row.param.description; });

TEST(WritePixelsMisuseTest, APictureLargerThanTheBufferOrInconsistentIsRefusedUnwritten) {
  const RgbaPicture picture = rgba_of(4, 4);
  std::vector<std::uint8_t> memory(8 * 8 * 4, 0xEE);
  // Each row breaks one condition for a 4 x 4 picture: 3 columns, 3 rows, a stride of 12 bytes
  // where 16 are needed, or a null pointer.
  const struct {
    const char* what;
    PixelBuffer buffer;
  } rows[] = {{"too narrow", {nullptr, memory.data(), 8 * 4, {3, 8}, {}}},
              {"too low", {nullptr, memory.data(), 8 * 4, {8, 3}, {}}},
              {"rows shorter than the pixels", {nullptr, memory.data(), 3 * 4, {8, 8}, {}}},
              {"no memory", {nullptr, nullptr, 8 * 4, {8, 8}, {}}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(write_pixels(picture, row.buffer));
    // The whole memory is compared, so a refusal that comes after some rows were already written
    // fails too.
    EXPECT_EQ(memory, std::vector<std::uint8_t>(8 * 8 * 4, 0xEE));
  }
  RgbaPicture broken = picture;
  broken.rgba.pop_back();
  // This buffer is large enough, which leaves the picture's missing byte as the one reason to
  // refuse.
  EXPECT_FALSE(write_pixels(broken, {nullptr, memory.data(), 8 * 4, {8, 8}, {}}));
  EXPECT_EQ(memory, std::vector<std::uint8_t>(8 * 8 * 4, 0xEE));
}

}  // namespace
}  // namespace deskmora::ui
