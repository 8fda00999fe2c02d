// Lanczos resampling, composition onto the card's canvas, and the whole path
// of an arriving picture, from a decoded picture and straight from JPEG.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/ui/imaging.h"
#include "test_pictures.h"

namespace deskmora::ui {
namespace {

using testing::channel_distance;
using testing::desktop;
using testing::encode_jpeg;
using testing::make_picture;
using testing::mean_abs_difference;
using testing::solid;

// Checks the scaling of pictures and the paths built on it, using generated pictures whose correct
// result is known or can be computed another way. Plain resizing and composition are held against
// exact colours and positions. The JPEG paths are held against a reference decoded to RGB and
// resized, within a mean difference. Threaded tests first compute their references on the test's
// own thread and then demand identical bytes from every worker. The last tests cover the alpha
// channel and the search for rows that differ between two frames.
struct ResizeRow {
  Size from;
  Size to;
};

// Shrinking and enlarging, tiny and odd sizes, one-pixel rows and columns.
const ResizeRow RESIZES[] = {
    {{640, 360}, {212, 119}}, {{320, 180}, {212, 119}}, {{640, 360}, {103, 58}}, {{1600, 900}, {1100, 619}},
    {{320, 180}, {1000, 562}}, {{3840, 1}, {212, 1}},   {{1, 5000}, {1, 119}},   {{7, 7}, {3, 3}},
    {{1, 1}, {5, 4}},          {{5, 3}, {1, 1}},        {{641, 361}, {211, 117}}};

// On a flat picture each output pixel is the colour times the sum of the filter's weights, so
// weights that do not add up to one show here, at the borders and in one-pixel pictures above all.
TEST(ResizeLanczosTest, ConstantColourStaysThatColour) {
  const Rgb colours[] = {{8, 19, 31}, {255, 255, 255}, {0, 0, 0}, {200, 120, 40}, {17, 250, 3}};
  for (const ResizeRow& row : RESIZES) {
    for (Rgb colour : colours) {
      SCOPED_TRACE(std::to_string(row.from.width) + "x" + std::to_string(row.from.height) + " -> " +
                   std::to_string(row.to.width) + "x" + std::to_string(row.to.height));
      PictureResult out = resize_lanczos(solid(row.from.width, row.from.height, colour), row.to);
      ASSERT_TRUE(out) << out.error;
      ASSERT_EQ((Size{out.picture->width, out.picture->height}), row.to);
      ASSERT_TRUE(out.picture->consistent());
      // The largest error is collected and checked once per picture, so a failure gives one
      // message and not one for every pixel.
      int worst = 0;
      for (int y = 0; y < row.to.height; ++y) {
        for (int x = 0; x < row.to.width; ++x) worst = std::max(worst, channel_distance(out.picture->pixel(x, y), colour));
      }
      // One level is left for rounding.
      EXPECT_LE(worst, 1);
    }
  }
}

TEST(ResizeLanczosTest, TwoColourSplitKeepsItsPlace) {
  const Rgb left{220, 30, 30}, right{20, 40, 210};
  struct Row {
    Size from, to;
    int split_from;  // first source column of the right colour
  };
  const Row rows[] = {{{640, 360}, {212, 119}, 320}, {{640, 360}, {212, 119}, 160}, {{320, 180}, {212, 119}, 240},
                      {{1600, 900}, {1100, 619}, 800}, {{200, 10}, {600, 30}, 50}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.from.width) + " split at " + std::to_string(row.split_from));
    Picture split = make_picture(row.from.width, row.from.height,
                                 [&](int x, int) { return x < row.split_from ? left : right; });
    PictureResult out = resize_lanczos(split, row.to);
    ASSERT_TRUE(out) << out.error;
    // The edge maps to this output column; a Lanczos-3 kernel reaches at
    // most 3 source pixels (scaled) to either side of it.
    const double edge = static_cast<double>(row.split_from) * row.to.width / row.from.width;
    // In output pixels. When shrinking, the kernel is stretched to 3 output pixels either side, so
    // the reach is 3 + 1 = 4. When enlarging from 200 to 600 it stays 3 source pixels, which are 9
    // output pixels, and the reach is 10. The extra one allows for rounding.
    const double reach = 3.0 * std::max(1.0, static_cast<double>(row.to.width) / row.from.width) + 1;
    // All rows of the source are alike, so one row from the middle stands for the picture.
    const int y = row.to.height / 2;
    for (int x = 0; x < row.to.width; ++x) {
      // Pixel x covers the span from x to x + 1, so its centre is compared with the edge, which is
      // a boundary and not a column number.
      const double centre = x + 0.5;
      if (centre < edge - reach) {
        EXPECT_LE(channel_distance(out.picture->pixel(x, y), left), 2) << x;
      }
      if (centre > edge + reach) {
        EXPECT_LE(channel_distance(out.picture->pixel(x, y), right), 2) << x;
      }
    }
    // Halfway between the two reds lies the edge.
    int crossing = -1;
    // The first column with red below (220 + 20) / 2 = 120. If there is none, crossing stays -1
    // and the comparison below fails.
    for (int x = 0; x < row.to.width; ++x) {
      if (out.picture->pixel(x, y)[0] < (left.r + right.r) / 2) {
        crossing = x;
        break;
      }
    }
    EXPECT_NEAR(crossing, edge, 1.0);
  }
}

TEST(ResizeLanczosTest, GradientFollowsTheSource) {
  // A horizontal ramp: each output pixel has the value of the source at its
  // centre, away from the borders.
  Picture ramp = make_picture(640, 8, [](int x, int) {
    // Rises from 0 at column 0 to 255 at column 639. The division drops the fraction, so a value
    // may lie up to one level below the ideal ramp, which the tolerance has to cover.
    auto v = static_cast<std::uint8_t>(x * 255 / 639);
    return Rgb{v, v, v};
  });
  PictureResult out = resize_lanczos(ramp, {212, 4});
  ASSERT_TRUE(out) << out.error;
  // Four columns at each end are left out, because there the kernel reaches beyond the picture and
  // the ramp no longer continues.
  for (int x = 4; x < 208; ++x) {
    // Maps the output pixel's centre back to a source column. The halves are needed because
    // centres lie half a pixel in: x = 4 gives 4.5 * 640 / 212 - 0.5, about 13.1. Without them the
    // result would be about one column off.
    const double source_x = (x + 0.5) * 640.0 / 212.0 - 0.5;
    EXPECT_NEAR(out.picture->pixel(x, 2)[1], source_x * 255.0 / 639.0, 2.0) << x;
  }
}

TEST(ResizeLanczosTest, SameSizeIsACopy) {
  Picture picture = desktop(64, 36);
  PictureResult out = resize_lanczos(picture, {64, 36});
  ASSERT_TRUE(out);
  // Compared byte for byte: at an unchanged size not even a rounding difference is accepted.
  EXPECT_EQ(out.picture->rgb, picture.rgb);
}

TEST(ResizeLanczosTest, MisuseThrows) {
  Picture inconsistent = solid(10, 10, {1, 2, 3});
  inconsistent.rgb.pop_back();
  // Misuse by the caller is thrown, not returned in the PictureResult: a buffer one byte short, an
  // empty picture, and a target without width.
  EXPECT_THROW(resize_lanczos(inconsistent, {5, 5}), std::invalid_argument);
  EXPECT_THROW(resize_lanczos(Picture{}, {5, 5}), std::invalid_argument);
  EXPECT_THROW(resize_lanczos(solid(10, 10, {1, 2, 3}), {0, 5}), std::invalid_argument);
}

TEST(ResizeLanczosTest, ContextsKeptPerThreadGiveTheSameResults) {
  // More sizes in turn than a thread keeps contexts for, on several threads
  // at once: every result equals the first one computed for its size.
  const Picture source = desktop(640, 360);
  const Size targets[] = {{212, 119}, {103, 58}, {160, 90}, {572, 322}, {84, 47}, {300, 170}};
  std::vector<Picture> reference;
  // The references are computed one after another on this thread, before a worker exists.
  for (Size target : targets) reference.push_back(*resize_lanczos(source, target).picture);
  // Each thread counts in its own element, and the vector does not grow while they run, so no lock
  // is needed.
  std::vector<int> mismatches(6, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    // t is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 12; ++round) {
        // Thread t starts at size t and moves on by one each round. So the six threads begin at
        // different sizes, and 12 rounds bring each of them to every size twice.
        const std::size_t i = static_cast<std::size_t>((t + round) % 6);
        PictureResult out = resize_lanczos(source, targets[i]);
        if (!out || out.picture->rgb != reference[i].rgb) ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  }
  // The counters may be read only after all threads are joined.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 6; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
  // This thread goes through the sizes once more, so a context it set up again must give the same
  // bytes as the one before.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(resize_lanczos(source, targets[i]).picture->rgb, reference[i].rgb);
}

TEST(ComposeCentredTest, PastesCentredOnTheBackground) {
  struct Row {
    Size picture, canvas;
  };
  // Bands at the sides, above and below, an odd column left over (103 in 104), an exact fit, a
  // single pixel, and last a picture larger than its canvas, which is cut off.
  const Row rows[] = {{{67, 119}, {212, 119}}, {{212, 35}, {212, 119}}, {{103, 58}, {104, 58}},
                      {{200, 100}, {212, 119}}, {{212, 119}, {212, 119}}, {{1, 1}, {84, 47}},
                      {{300, 200}, {212, 119}}};
  const Rgb background = CARD_PICTURE_BACKGROUND;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.picture.width) + "x" + std::to_string(row.picture.height));
    // Each source pixel tells its own position, so any shift shows.
    Picture picture = make_picture(row.picture.width, row.picture.height, [](int x, int y) {
      // The remainders keep the position within a byte for widths up to 300, and two different
      // divisors keep the axes apart. A shift of a single pixel changes red or green.
      return Rgb{static_cast<std::uint8_t>(x % 251), static_cast<std::uint8_t>(y % 241), 200};
    });
    Picture out = compose_centred(picture, row.canvas, background);
    ASSERT_EQ((Size{out.width, out.height}), row.canvas);
    ASSERT_TRUE(out.consistent());
    // The place comes from centred_offset, so the test follows its rounding where the room is odd,
    // as with 212 - 67 = 145.
    const Point at = centred_offset(row.picture, row.canvas);
    for (int y = 0; y < row.canvas.height; ++y) {
      for (int x = 0; x < row.canvas.width; ++x) {
        const int sx = x - at.x, sy = y - at.y;
        const bool inside = sx >= 0 && sy >= 0 && sx < row.picture.width && sy < row.picture.height;
        const Rgb want = inside ? Rgb{static_cast<std::uint8_t>(sx % 251), static_cast<std::uint8_t>(sy % 241), 200}
                                : background;
        ASSERT_EQ(channel_distance(out.pixel(x, y), want), 0) << x << "," << y;
      }
    }
  }
}

TEST(RenderThumbnailTest, FitsCentresAndFillsTheBands) {
  struct Row {
    Size source, box, shown;
  };
  // The third size is the picture without its bands. 640 x 360 in a height of 58 is 103.1 wide,
  // hence 103; 360 x 640 in 119 gives 66.9, hence 67. 200 x 100 already fits and keeps its size,
  // and 3840 x 1 keeps one row although its scaled height would be far below one.
  const Row rows[] = {{{640, 360}, {212, 119}, {212, 119}}, {{640, 360}, {104, 58}, {103, 58}},
                      {{360, 640}, {212, 119}, {67, 119}},  {{200, 100}, {212, 119}, {200, 100}},
                      {{3840, 1}, {212, 119}, {212, 1}},    {{1, 1}, {84, 47}, {1, 1}}};
  const Rgb colour{250, 250, 250};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.source.width) + "x" + std::to_string(row.source.height) + " in " +
                 std::to_string(row.box.width) + "x" + std::to_string(row.box.height));
    Picture source = solid(row.source.width, row.source.height, colour);
    const std::vector<std::uint8_t> before = source.rgb;
    PictureResult out = render_thumbnail(source, row.box);
    ASSERT_TRUE(out) << out.error;
    EXPECT_EQ(source.rgb, before);  // the source is left for later renders
    ASSERT_EQ((Size{out.picture->width, out.picture->height}), row.box);
    const Point at = centred_offset(row.shown, row.box);
    int shown = 0;
    for (int y = 0; y < row.box.height; ++y) {
      for (int x = 0; x < row.box.width; ++x) {
        const bool inside = x >= at.x && y >= at.y && x < at.x + row.shown.width && y < at.y + row.shown.height;
        const std::uint8_t* p = out.picture->pixel(x, y);
        if (inside) {
          // One level of rounding is allowed inside, where pixels may have been resampled. The
          // bands below are plain fill and must match exactly.
          EXPECT_LE(channel_distance(p, colour), 1) << x << "," << y;
          ++shown;
        } else {
          ASSERT_EQ(channel_distance(p, CARD_PICTURE_BACKGROUND), 0) << x << "," << y;
        }
      }
    }
    // Shows that the whole expected rectangle was met inside the box; for the second row that is
    // 103 * 58 = 5974 pixels.
    EXPECT_EQ(shown, row.shown.width * row.shown.height);
  }
}

TEST(RenderThumbnailTest, SmallPictureIsNotEnlarged) {
  // Shown pixel for pixel, centred: no resampling touched it.
  Picture small = desktop(100, 50);
  PictureResult out = render_thumbnail(small, {212, 119});
  ASSERT_TRUE(out);
  const Point at = centred_offset({100, 50}, {212, 119});
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) {
      const std::uint8_t* s = small.pixel(x, y);
      // An exact match is wanted: a resampling step, even at the same size, could alter the fine
      // detail.
      ASSERT_EQ(channel_distance(out.picture->pixel(x + at.x, y + at.y), Rgb{s[0], s[1], s[2]}), 0);
    }
  }
}

TEST(RenderThumbnailJpegTest, SameResultAsTheRgbPath) {
  // Sizes the console sees: 640 x 360 q50 screens into every card size of
  // the layout, odd sizes, the decoder's own 1/2 scale, a picture that
  // already fits, a live-view sized picture, and every chroma subsampling
  // and grey (the planes of each are scaled differently).
  struct Row {
    Size source;
    int quality;
    Size box;
    // Rows that leave this out are encoded as 4:2:0, where the two colour planes have half the
    // width and half the height of the brightness plane.
    int subsampling = TJSAMP_420;
  };
  const Row rows[] = {{{640, 360}, 50, {212, 119}},  {{640, 360}, 50, {104, 58}}, {{640, 360}, 50, {84, 47}},
                      {{640, 360}, 50, {129, 73}},   {{640, 360}, 50, {265, 149}}, {{640, 360}, 50, {573, 322}},
                      {{641, 359}, 50, {212, 119}},  {{360, 640}, 50, {212, 119}}, {{200, 100}, 50, {212, 119}},
                      {{640, 360}, 50, {320, 180}},  {{1600, 900}, 65, {1100, 640}},
                      {{640, 360}, 50, {212, 119}, TJSAMP_444}, {{640, 360}, 50, {212, 119}, TJSAMP_422},
                      {{640, 360}, 50, {212, 119}, TJSAMP_440}, {{640, 360}, 50, {212, 119}, TJSAMP_411},
                      {{640, 360}, 50, {212, 119}, TJSAMP_GRAY}, {{641, 359}, 50, {211, 117}, TJSAMP_422},
                      {{643, 357}, 50, {129, 73}, TJSAMP_440},   {{641, 359}, 50, {212, 119}, TJSAMP_GRAY},
                      {{3, 2}, 50, {212, 119}, TJSAMP_420},      {{9, 5}, 50, {2, 1}, TJSAMP_420}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.source.width) + "x" + std::to_string(row.source.height) + " in " +
                 std::to_string(row.box.width) + "x" + std::to_string(row.box.height) + " subsampling " +
                 std::to_string(row.subsampling));
    std::string jpeg = encode_jpeg(desktop(row.source.width, row.source.height), row.quality, row.subsampling);
    // The reference: the decode at the same DCT scale, as RGB, resized and
    // composed whole. What the scale itself loses against a full decode is
    // the decoder's (DecodeJpegCoveringTest); here the planes must not add
    // to it.
    const Size shown = thumbnail_size(row.source, row.box);
    // The path under test goes from the JPEG to the finished box in one call. The two calls that
    // follow, decode_jpeg_covering and render_thumbnail, build the same picture by way of RGB.
    PictureResult fast = render_thumbnail_jpeg(jpeg, row.box);
    PictureResult decoded = decode_jpeg_covering(jpeg, shown);
    ASSERT_TRUE(fast) << fast.error;
    ASSERT_TRUE(decoded) << decoded.error;
    PictureResult slow = render_thumbnail(*decoded.picture, row.box);
    ASSERT_TRUE(slow) << slow.error;
    ASSERT_EQ((Size{fast.picture->width, fast.picture->height}), row.box);
    // The bands agree exactly, so the shrunk picture has the same size and place.
    const Point at = centred_offset(shown, row.box);
    for (int y = 0; y < row.box.height; ++y) {
      for (int x = 0; x < row.box.width; ++x) {
        const bool band = x < at.x || y < at.y || x >= at.x + shown.width || y >= at.y + shown.height;
        if (band) {
          ASSERT_EQ(channel_distance(fast.picture->pixel(x, y), CARD_PICTURE_BACKGROUND), 0) << x << "," << y;
        }
      }
    }
    // A mean is used because scaling planes before the colour conversion rounds differently from
    // scaling RGB after it. Less than one level on average lets single pixels differ but not a
    // shifted or wrongly scaled plane.
    EXPECT_LT(mean_abs_difference(*fast.picture, *slow.picture), 1.0);
  }
}

TEST(DecodeJpegResizedTest, GivesExactlyTheTarget) {
  std::string jpeg = encode_jpeg(desktop(1600, 900), 65);
  // Taken from the JPEG itself, as the target size is worked out before any pixels are decoded.
  const Size full = *jpeg_size(jpeg);
  struct Row {
    Size area;
    bool fill;
  };
  const Row rows[] = {{{1100, 640}, false}, {{1000, 650}, true}, {{320, 240}, false}, {{700, 300}, true},
                      {{1600, 900}, false}, {{2000, 1200}, false}};
  for (const Row& row : rows) {
    // The area is only the room available; display_image_size turns it and the fill flag into the
    // exact target that the decoder must then meet.
    const Size target = display_image_size(full.width, full.height, row.area.width, row.area.height, row.fill);
    PictureResult out = decode_jpeg_resized(jpeg, target);
    ASSERT_TRUE(out) << out.error;
    EXPECT_EQ((Size{out.picture->width, out.picture->height}), target);
    // This reference is decoded at full size before it is resized, so whatever a reduced decode
    // loses counts as well. That is why the limit is 4 levels here, against 1 for thumbnails
    // compared at the same decoding scale.
    PictureResult reference = resize_lanczos(*decode_jpeg(jpeg).picture, target);
    ASSERT_TRUE(reference);
    EXPECT_LT(mean_abs_difference(*out.picture, *reference.picture), 4.0)
        << target.width << "x" << target.height;
  }
}

TEST(RenderThumbnailJpegTest, WorkersGiveTheSameResultAsTheUiThread) {
  const std::string jpeg = encode_jpeg(desktop(640, 360), 50);
  const Size boxes[] = {{212, 119}, {104, 58}, {573, 322}, {145, 73}};
  std::vector<Picture> reference;
  for (Size box : boxes) reference.push_back(*render_thumbnail_jpeg(jpeg, box).picture);
  // One counter for each worker, so they never write to the same element.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        // A step of 3 among 4 boxes makes neighbouring workers start at different ones: 0, 3, 2, 1
        // and round again. Ten rounds give each worker every box at least twice.
        const std::size_t i = static_cast<std::size_t>((t * 3 + round) % 4);
        PictureResult out = render_thumbnail_jpeg(jpeg, boxes[i]);
        // A failed decode counts as a mismatch, and testing it first keeps the picture from being
        // read when there is none.
        if (!out || out.picture->rgb != reference[i].rgb) ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "worker " << t;
}

// Through planes and the RGB path, the same picture comes out: the frame
// sizes of the presets, enlarging, the decoder's own scale, every
// subsampling, grey JPEGs.
TEST(DecodeJpegRgbaTest, GivesTheTargetOpaqueAndLikeTheRgbPath) {
  struct Row {
    Size screen, target;
    int subsampling;
  };
  const Row rows[] = {
      {{1600, 900}, {1100, 619}, TJSAMP_420}, {{1920, 1080}, {1560, 878}, TJSAMP_420},
      {{640, 360}, {1000, 650}, TJSAMP_420},  {{1600, 900}, {800, 450}, TJSAMP_420},
      {{1600, 900}, {1600, 900}, TJSAMP_420}, {{1280, 1024}, {875, 700}, TJSAMP_444},
      {{1280, 1024}, {875, 700}, TJSAMP_422}, {{1280, 1024}, {875, 700}, TJSAMP_440},
      {{1280, 1024}, {875, 700}, TJSAMP_GRAY}, {{641, 361}, {333, 187}, TJSAMP_420},
      {{8, 8}, {1, 1}, TJSAMP_420},           {{3, 2}, {320, 240}, TJSAMP_420},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.screen.width) + "x" + std::to_string(row.screen.height) + " -> " +
                 std::to_string(row.target.width) + "x" + std::to_string(row.target.height) + " subsampling " +
                 std::to_string(row.subsampling));
    // The same bytes go to both paths, so the loss from encoding is in both results and cancels
    // out.
    const std::string jpeg = encode_jpeg(desktop(row.screen.width, row.screen.height), 90, row.subsampling);
    RgbaResult out = decode_jpeg_rgba(jpeg, row.target);
    ASSERT_TRUE(out) << out.error;
    ASSERT_EQ((Size{out.picture->width, out.picture->height}), row.target);
    ASSERT_TRUE(out.picture->consistent());
    // The reference is the RGB path for the same target; its own accuracy is tested separately
    // above.
    PictureResult reference = decode_jpeg_resized(jpeg, row.target);
    ASSERT_TRUE(reference) << reference.error;
    double difference = 0;
    // Stays true only if every pixel has alpha 255, and is reported once after the loops.
    bool opaque = true;
    for (int y = 0; y < row.target.height; ++y) {
      for (int x = 0; x < row.target.width; ++x) {
        const std::uint8_t* got = out.picture->pixel(x, y);
        const std::uint8_t* want = reference.picture->pixel(x, y);
        opaque = opaque && got[3] == 255;
        // The pixels are bytes, but the subtraction is done in int, so a negative difference does
        // not wrap before abs. Alpha is left out of the sum.
        for (int c = 0; c < 3; ++c) difference += std::abs(got[c] - want[c]);
      }
    }
    EXPECT_TRUE(opaque);
    // Dividing by 3 * width * height gives the mean difference per channel in levels of 0 to 255.
    EXPECT_LT(difference / (3.0 * row.target.width * row.target.height), 1.5);
  }
}

TEST(DecodeJpegRgbaTest, ConstantColourStaysThatColour) {
  const Rgb colours[] = {{8, 19, 31}, {255, 255, 255}, {0, 0, 0}, {200, 120, 40}};
  for (Rgb colour : colours) {
    // 4:4:4 keeps the colour planes at full size, and a flat picture has no detail for the encoder
    // to lose. What remains is the rounding of the colour conversions and of the scaling.
    const std::string jpeg = encode_jpeg(solid(1600, 900, colour), 95, TJSAMP_444);
    RgbaResult out = decode_jpeg_rgba(jpeg, {1100, 619});
    ASSERT_TRUE(out) << out.error;
    int worst = 0;
    // Every seventh pixel in both directions is enough for a flat picture and keeps the loop
    // short.
    for (int y = 0; y < out.picture->height; y += 7) {
      // Seven does not divide the width of 1100, yet each sampled row starts at column 0, so the
      // left border is always among the pixels checked.
      for (int x = 0; x < out.picture->width; x += 7) {
        worst = std::max(worst, channel_distance(out.picture->pixel(x, y), colour));
      }
    }
    // The casts make the channels print as numbers; a std::uint8_t would be streamed as a
    // character.
    EXPECT_LE(worst, 2) << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
  }
}

TEST(DecodeJpegRgbaTest, BadBytesGiveAnErrorNamingTheCall) {
  std::string jpeg = encode_jpeg(desktop(640, 360), 80);
  // The first two have no readable header. Half of a real JPEG still has its header, so that one
  // gets past the first call and fails when the planes are decoded.
  const struct {
    std::string bytes;
    const char* call;
  } rows[] = {{"", "tjDecompressHeader3"},
              {"not a jpeg", "tjDecompressHeader3"},
              {jpeg.substr(0, jpeg.size() / 2), "tjDecompressToYUVPlanes"}};
  for (const auto& row : rows) {
    RgbaResult out = decode_jpeg_rgba(row.bytes, {500, 280});
    EXPECT_FALSE(out);
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the call's name.
    EXPECT_EQ(out.error.rfind(row.call, 0), 0u) << out.error;
  }
  // A good picture after the bad ones: the decoder was not left spoilt.
  EXPECT_TRUE(decode_jpeg_rgba(jpeg, {500, 280}));
  // The bytes are good here and the target has no width: that is the caller's mistake and throws,
  // whereas bad bytes come back as an error in the result.
  EXPECT_THROW(decode_jpeg_rgba(jpeg, {0, 280}), std::invalid_argument);
}

TEST(DecodeJpegRgbaTest, WorkersGiveTheSameResultAsOneThread) {
  const std::string jpeg = encode_jpeg(desktop(1600, 900), 65);
  const Size targets[] = {{1100, 619}, {1000, 650}, {700, 394}};
  // Every worker only reads these pictures and the JPEG, so they can be shared without a lock.
  std::vector<RgbaPicture> reference;
  for (Size target : targets) reference.push_back(*decode_jpeg_rgba(jpeg, target).picture);
  std::vector<int> mismatches(6, 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < 6; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < 6; ++round) {
        // With six workers and three sizes, workers 0 and 3 follow the same sequence, so the same
        // size may be in work on two threads at once. Six rounds give each worker every size
        // twice.
        const std::size_t i = static_cast<std::size_t>((t + round) % 3);
        RgbaResult out = decode_jpeg_rgba(jpeg, targets[i]);
        if (!out || out.picture->rgba != reference[i].rgba) ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int count : mismatches) EXPECT_EQ(count, 0);
}

TEST(ToRgbaTest, AddsAnOpaqueAlphaToEveryPixel) {
  const Picture picture = make_picture(5, 3, [](int x, int y) {
    // The largest values are 4 * 40 = 160 and 2 * 70 = 140, so the casts lose nothing and the
    // products can be compared directly below.
    return Rgb{static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 70), 9};
  });
  const RgbaPicture out = to_rgba(picture);
  ASSERT_TRUE(out.consistent());
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t* p = out.pixel(x, y);
      EXPECT_EQ(p[0], x * 40);
      EXPECT_EQ(p[1], y * 70);
      EXPECT_EQ(p[2], 9);
      EXPECT_EQ(p[3], 255);
    }
  }
}

TEST(ChangedRowsTest, BandsOfTheRowsThatDiffer) {
  const RgbaPicture before = to_rgba(desktop(64, 100));
  // Copies the first frame and flips one bit in each listed row. Byte 5 is the green of the second
  // pixel, and an XOR with a bit set changes the byte whatever it held, so one differing byte must
  // be enough to mark a row.
  auto touched = [&](std::initializer_list<int> rows) {
    RgbaPicture after = before;
    for (int y : rows) after.rgba[after.row_bytes() * static_cast<std::size_t>(y) + 5] ^= 0x40;
    return after;
  };
  // A band is its first row and its number of rows. Changes in 10, 12 and 25 become one band of 16
  // rows, 10 to 25, although 12 unchanged rows lie between the last two. Rows 10 and 27 have 16
  // unchanged rows between them, 11 to 26, and stay two bands. Frames of different size cannot be
  // compared row by row, so all 90 rows of the new one count as changed.
  const struct {
    const char* what;
    RgbaPicture after;
    std::vector<RowBand> bands;
  } rows[] = {
      {"equal", before, {}},
      {"one row", touched({40}), {{40, 1}}},
      {"the first and the last", touched({0, 99}), {{0, 1}, {99, 1}}},
      {"close rows joined", touched({10, 12, 25}), {{10, 16}}},
      {"16 unchanged rows between keep them apart", touched({10, 27}), {{10, 1}, {27, 1}}},
      {"another size", to_rgba(desktop(64, 90)), {{0, 90}}},
  };
  for (const auto& row : rows) EXPECT_EQ(changed_rows(before, row.after), row.bands) << row.what;
}

}  // namespace
}  // namespace deskmora::ui
