// The Windows desktop's screens over a frame source the test draws: the
// same pixels give the same bytes without another encode, any change gives
// new ones, and monitors are numbered as the source lists them.
#include "agent/windows/screen_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace agent::windows {
namespace {

class DrawnFrames final : public FrameSource {
 public:
  std::vector<MonitorArea> areas{{0, 0, 320, 200, true}, {320, 0, 160, 100, false}};
  std::uint8_t shade = 40;
  int grabs = 0;

  std::vector<MonitorArea> monitors() override { return areas; }
  BgrxFrame grab(const MonitorArea& area) override {
    ++grabs;
    // Padded rows, as a DIB of an odd width could have.
    stride_ = area.width * 4 + 16;
    pixels_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(area.height), shade);
    return BgrxFrame{pixels_.data(), area.width, area.height, stride_};
  }

 private:
  std::vector<std::uint8_t> pixels_;
  int stride_ = 0;
};

struct Fixture {
  DrawnFrames* frames = new DrawnFrames;
  ScreenCapture capture{std::unique_ptr<FrameSource>(frames)};
};

TEST(WindowsScreenCapture, TheSamePixelsGiveTheSameBytesWithoutAnotherEncode) {
  Fixture f;
  const std::string first = f.capture.capture(0, 160, 50);
  EXPECT_EQ(f.capture.capture(0, 160, 50), first);
  EXPECT_EQ(f.capture.encodes(), 1);
  EXPECT_EQ(f.frames->grabs, 2) << "every capture looks at the screen";
}

TEST(WindowsScreenCapture, EachChangeOfPixelsWidthQualityOrMonitorEncodesAgain) {
  struct Step {
    const char* description;
    int monitor, width, quality;
    std::uint8_t shade;
    bool encoded;
  };
  const Step steps[] = {
      {"first", 0, 160, 50, 40, true},          {"again", 0, 160, 50, 40, false},
      {"another width", 0, 200, 50, 40, true},  {"another quality", 0, 200, 60, 40, true},
      {"the first again", 0, 160, 50, 40, false}, {"other pixels", 0, 160, 50, 90, true},
      {"other monitor", 1, 160, 50, 90, true},  {"back on the first", 0, 160, 50, 90, false},
  };
  Fixture f;
  int encodes = 0;
  for (const Step& s : steps) {
    f.frames->shade = s.shade;
    f.capture.capture(s.monitor, s.width, s.quality);
    if (s.encoded) ++encodes;
    EXPECT_EQ(f.capture.encodes(), encodes) << s.description;
  }
}

TEST(WindowsScreenCapture, KeepsOnlyAFewSizesOfTheSamePixels) {
  Fixture f;
  for (int width = 160; width < 160 + 100; ++width) f.capture.capture(0, width, 50);
  EXPECT_EQ(f.capture.encodes(), 100);
  // The last few are still kept; the first went long ago.
  f.capture.capture(0, 160 + 99, 50);
  EXPECT_EQ(f.capture.encodes(), 100);
  f.capture.capture(0, 160, 50);
  EXPECT_EQ(f.capture.encodes(), 101);
  EXPECT_LE(f.capture.kept_encodings(0), ScreenCapture::KEPT_SIZES);
}

TEST(WindowsScreenCapture, AMonitorThatIsNotThereIsOutOfRange) {
  Fixture f;
  EXPECT_THROW(f.capture.capture(2, 160, 50), std::out_of_range);
  EXPECT_THROW(f.capture.capture(-1, 160, 50), std::out_of_range);
  EXPECT_NO_THROW(f.capture.capture(1, 160, 50));
}

}  // namespace
}  // namespace agent::windows
