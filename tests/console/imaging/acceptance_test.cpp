// One rule for every picture: the decoders, the 1/8-scale check for cards
// out of view and the live view's decoder all accept exactly the pictures
// that decode whole.
#include <gtest/gtest.h>

#include "acceptance_cases.h"
#include "console/ui/imaging.h"

namespace deskmora::testing {
namespace {

using namespace deskmora::ui;

class Acceptance : public ::testing::TestWithParam<AcceptanceCase> {};

TEST_P(Acceptance, EveryDecoderJudgesAlike) {
  const AcceptanceCase& c = GetParam();
  EXPECT_EQ(jpeg_decodes(c.bytes), c.accepted);
  const PictureResult full = decode_jpeg(c.bytes);
  EXPECT_EQ(static_cast<bool>(full), c.accepted) << full.error;
  // Shrunk through the planes, at the decoder's own 1/2 scale, and at the
  // full size with bands around it.
  for (Size box : {Size{212, 119}, Size{320, 180}, Size{700, 400}}) {
    EXPECT_EQ(static_cast<bool>(render_thumbnail_jpeg(c.bytes, box)), c.accepted) << box.width << "x" << box.height;
  }
  EXPECT_EQ(static_cast<bool>(decode_jpeg_rgba(c.bytes, {320, 180})), c.accepted);
  EXPECT_EQ(static_cast<bool>(decode_jpeg_rgba(c.bytes, {640, 360})), c.accepted);
  if (full) {
    EXPECT_EQ((Size{full.picture->width, full.picture->height}), (Size{640, 360}));
    // The whole picture, not a grey remainder: like the clean one.
    const PictureResult clean = decode_jpeg(acceptance_cases().front().bytes);
    EXPECT_LT(mean_abs_difference(*full.picture, *clean.picture), 0.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, Acceptance, ::testing::ValuesIn(acceptance_cases()),
                         [](const ::testing::TestParamInfo<AcceptanceCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace deskmora::testing
