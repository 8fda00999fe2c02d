// The size arithmetic of cards and the live view: which side binds, halves
// to even, at least 1 px, never enlarging a card picture; centring.
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>

#include "console/ui/imaging.h"

namespace deskmora::ui {
namespace {

std::string test_name(const char* description) {
  std::string name;
  for (const char* c = description; *c != '\0'; ++c) {
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name;
}

struct ThumbnailRow {
  const char* description;
  Size source;
  Size box;
  Size expected;
};

void PrintTo(const ThumbnailRow& row, std::ostream* out) { *out << row.description; }

class ThumbnailSizeTest : public ::testing::TestWithParam<ThumbnailRow> {};

TEST_P(ThumbnailSizeTest, FitsInsideTheBox) {
  const ThumbnailRow& row = GetParam();
  Size got = thumbnail_size(row.source, row.box);
  EXPECT_EQ(got.width, row.expected.width);
  EXPECT_EQ(got.height, row.expected.height);
  EXPECT_LE(got.width, row.box.width);
  EXPECT_LE(got.height, row.box.height);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ThumbnailSizeTest,
    ::testing::Values(
        // 640 x 360 into the 1231 px / 5 per row card: 211.56 -> 212.
        ThumbnailRow{"screen into a wide card", {640, 360}, {212, 119}, {212, 119}},
        // The 650 px / 5 per row card: height binds, 103.1 -> 103.
        ThumbnailRow{"screen into a small card", {640, 360}, {104, 58}, {103, 58}},
        ThumbnailRow{"screen into the smallest card", {640, 360}, {84, 47}, {84, 47}},
        ThumbnailRow{"screen into a 2 per row card", {640, 360}, {573, 322}, {572, 322}},
        ThumbnailRow{"portrait screen, height binds", {360, 640}, {212, 119}, {67, 119}},
        ThumbnailRow{"twice the box exactly", {424, 238}, {212, 119}, {212, 119}},
        ThumbnailRow{"wider than the box only, width binds", {300, 50}, {212, 119}, {212, 35}},
        ThumbnailRow{"taller than the box only, height binds", {50, 300}, {212, 119}, {20, 119}},
        ThumbnailRow{"already fits: not enlarged", {200, 100}, {212, 119}, {200, 100}},
        ThumbnailRow{"exactly the box: unchanged", {212, 119}, {212, 119}, {212, 119}},
        ThumbnailRow{"one side equal, other smaller", {212, 50}, {212, 119}, {212, 50}},
        ThumbnailRow{"1 px picture", {1, 1}, {212, 119}, {1, 1}},
        ThumbnailRow{"very wide: free side at least 1", {3840, 1}, {212, 119}, {212, 1}},
        ThumbnailRow{"very tall: free side at least 1", {1, 5000}, {212, 119}, {1, 119}},
        ThumbnailRow{"562.5 goes to 562", {1600, 900}, {1000, 700}, {1000, 562}},
        ThumbnailRow{"697.5 goes to 698", {1600, 900}, {1240, 700}, {1240, 698}},
        ThumbnailRow{"562.5 goes to 562, height binding", {900, 1600}, {700, 1000}, {562, 1000}},
        ThumbnailRow{"2.5 goes to 2", {4, 5}, {2, 3}, {2, 2}},
        ThumbnailRow{"3.5 goes to 4", {4, 7}, {2, 4}, {2, 4}},
        ThumbnailRow{"0.5 goes to 0, then 1", {4, 1}, {2, 5}, {2, 1}}),
    [](const ::testing::TestParamInfo<ThumbnailRow>& row) { return test_name(row.param.description); });

struct FitRow {
  const char* description;
  int sw, sh, aw, ah;
  bool fill;
  Size expected;
};

void PrintTo(const FitRow& row, std::ostream* out) { *out << row.description; }

class DisplaySizeTest : public ::testing::TestWithParam<FitRow> {};

TEST_P(DisplaySizeTest, KeepsOrFillsTheArea) {
  const FitRow& row = GetParam();
  Size got = display_image_size(row.sw, row.sh, row.aw, row.ah, row.fill);
  EXPECT_EQ(got.width, row.expected.width) << row.description;
  EXPECT_EQ(got.height, row.expected.height) << row.description;
  if (!row.fill) {
    Size fitted = fit_image_size(row.sw, row.sh, row.aw, row.ah);
    EXPECT_EQ(fitted, got) << row.description;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DisplaySizeTest,
    ::testing::Values(FitRow{"keep aspect, 562.5 goes to 562", 1600, 900, 1000, 700, false, {1000, 562}},
                      FitRow{"keep aspect, 697.5 goes to 698", 1600, 900, 1240, 700, false, {1240, 698}},
                      FitRow{"keep aspect, height binds", 1280, 1024, 1000, 700, false, {875, 700}},
                      FitRow{"keep aspect, scaled up", 320, 180, 1000, 700, false, {1000, 562}},
                      FitRow{"keep aspect, exact proportions", 1600, 900, 1120, 630, false, {1120, 630}},
                      FitRow{"keep aspect, 1 px at least", 10000, 1, 320, 240, false, {320, 1}},
                      FitRow{"keep aspect, empty area", 1600, 900, 0, 0, false, {1, 1}},
                      FitRow{"keep aspect, negative area", 1600, 900, -5, 100, false, {1, 1}},
                      FitRow{"fill, any proportions", 1280, 1024, 1000, 650, true, {1000, 650}},
                      FitRow{"fill, smaller than the source", 1600, 900, 320, 240, true, {320, 240}},
                      FitRow{"fill, at least 1", 1600, 900, 0, -3, true, {1, 1}},
                      FitRow{"keep aspect, an empty side counts as 1", 100, 200, 0, 500, false, {1, 2}},
                      FitRow{"keep aspect, an empty source counts as 1 x 1", 0, -4, 300, 200, false, {200, 200}},
                      FitRow{"keep aspect, a 1 x 1 source fills a square", 1, 1, 240, 240, false, {240, 240}}),
    [](const ::testing::TestParamInfo<FitRow>& row) { return test_name(row.param.description); });

struct CentreRow {
  Size inner;
  Size outer;
  Point expected;
};

TEST(CentredOffsetTest, RoundsDownLikeFloorDivision) {
  const CentreRow rows[] = {
      {{212, 119}, {212, 119}, {0, 0}},  // fills the canvas
      {{103, 58}, {104, 58}, {0, 0}},    // one px spare: goes right
      {{67, 119}, {212, 119}, {72, 0}},  // bands left and right, 145 // 2
      {{212, 35}, {212, 119}, {0, 42}},  // bands above and below
      {{200, 100}, {212, 119}, {6, 9}},  // a small picture in the middle
      {{1, 1}, {84, 47}, {41, 23}},
      {{5, 5}, {2, 2}, {-2, -2}},  // larger than the canvas: -3 // 2 is -2
      {{4, 4}, {2, 2}, {-1, -1}},
  };
  for (const CentreRow& row : rows) {
    Point got = centred_offset(row.inner, row.outer);
    EXPECT_EQ(got.x, row.expected.x) << row.inner.width << "x" << row.inner.height << " in " << row.outer.width;
    EXPECT_EQ(got.y, row.expected.y) << row.inner.width << "x" << row.inner.height << " in " << row.outer.width;
  }
}

TEST(SizeMisuseTest, SizesBelowOnePixelAreRefused) {
  EXPECT_THROW(thumbnail_size({0, 10}, {212, 119}), std::invalid_argument);
  EXPECT_THROW(thumbnail_size({640, 360}, {212, 0}), std::invalid_argument);
}

struct DctRow {
  Size full, at_least, expected;
};

TEST(DctCoveringSizeTest, TakesTheSmallestOneOverNThatStillCovers) {
  const DctRow rows[] = {
      {{1600, 900}, {1100, 619}, {1600, 900}},  // 3/4 would cover, but only 1/n scales are taken
      {{1600, 900}, {800, 450}, {800, 450}},    // exactly half
      {{1600, 900}, {801, 450}, {1600, 900}},   // half is a pixel short
      {{1920, 1080}, {212, 119}, {240, 135}},   // an eighth
      {{640, 360}, {212, 119}, {320, 180}},     // a card picture: a quarter is too small
      {{1601, 901}, {400, 225}, {401, 226}},    // odd sides round up
      {{1, 1}, {1, 1}, {1, 1}},
  };
  for (const DctRow& row : rows) {
    EXPECT_EQ(dct_covering_size(row.full, row.at_least), row.expected)
        << row.full.width << "x" << row.full.height << " covering " << row.at_least.width << "x"
        << row.at_least.height;
  }
}

}  // namespace
}  // namespace deskmora::ui
