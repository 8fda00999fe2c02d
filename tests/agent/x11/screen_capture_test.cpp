// Captures of a known picture on the test's X server: the monitors' parts at
// the width asked for, and the same bytes again while nothing is drawn.
#include "agent/x11/screen_capture.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <cstdlib>

#include "x11_test_desktop.h"

namespace agent::x11 {
namespace {

struct Rgb {
  int r, g, b;
};

struct Decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Rgb at(double fx, double fy) const {
    const int x = static_cast<int>(fx * width), y = static_cast<int>(fy * height);
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Decoded decode(const std::string& jpeg) {
  Decoded d;
  tjhandle h = tjInitDecompress();
  int sub = 0, space = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  const auto size = static_cast<unsigned long>(jpeg.size());
  if (tjDecompressHeader3(h, bytes, size, &d.width, &d.height, &sub, &space) == 0) {
    d.rgb.resize(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) * 3);
    tjDecompress2(h, bytes, size, d.rgb.data(), d.width, 0, d.height, TJPF_RGB, 0);
  }
  tjDestroy(h);
  return d;
}

void expect_near(Rgb got, unsigned long want, const char* where) {
  const int r = static_cast<int>((want >> 16) & 255), g = static_cast<int>((want >> 8) & 255),
            b = static_cast<int>(want & 255);
  EXPECT_LE(std::abs(got.r - r) + std::abs(got.g - g) + std::abs(got.b - b), 24)
      << where << ": got " << got.r << "," << got.g << "," << got.b;
}

constexpr unsigned long RED = 0xd02020, GREEN = 0x20b040, BLUE = 0x2040d0, YELLOW = 0xe0d020;

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const int w = desktop_.width(), h = desktop_.height();
    quadrants_[0] = desktop_.fill(0, 0, w / 2, h / 2, RED);
    quadrants_[1] = desktop_.fill(w / 2, 0, w - w / 2, h / 2, GREEN);
    quadrants_[2] = desktop_.fill(0, h / 2, w / 2, h - h / 2, BLUE);
    quadrants_[3] = desktop_.fill(w / 2, h / 2, w - w / 2, h - h / 2, YELLOW);
  }
  testing::TestDesktop desktop_;
  std::array<unsigned long, 4> quadrants_{};
};

TEST_F(ScreenCaptureTest, TheKnownPictureArrivesAtTheWidthAskedFor) {
  ScreenCapture capture("");
  EXPECT_TRUE(capture.uses_shared_memory());
  Decoded d = decode(capture.capture(0, 640, 80));
  EXPECT_EQ(d.width, 640);
  EXPECT_EQ(d.height, 640 * desktop_.height() / desktop_.width());
  expect_near(d.at(0.25, 0.25), RED, "top left");
  expect_near(d.at(0.75, 0.25), GREEN, "top right");
  expect_near(d.at(0.25, 0.75), BLUE, "bottom left");
  expect_near(d.at(0.75, 0.75), YELLOW, "bottom right");
}

TEST_F(ScreenCaptureTest, NothingDrawnGivesTheSameBytesAndADrawingNewOnes) {
  ScreenCapture capture("");
  const std::string first = capture.capture(0, 320, 50);
  EXPECT_EQ(capture.capture(0, 320, 50), first);
  EXPECT_EQ(capture.encodes(), 1);
  // Another width or quality is another picture.
  EXPECT_NE(capture.capture(0, 480, 50), first);
  EXPECT_EQ(capture.encodes(), 2);
  desktop_.recolour(quadrants_[0], GREEN);
  const std::string changed = capture.capture(0, 320, 50);
  EXPECT_NE(changed, first);
  expect_near(decode(changed).at(0.25, 0.25), GREEN, "recoloured");
  EXPECT_EQ(capture.encodes(), 3);
  EXPECT_EQ(capture.capture(0, 320, 50), changed);
}

TEST_F(ScreenCaptureTest, MonitorZeroIsThePrimaryAndEachShowsItsPart) {
  const int w = desktop_.width(), h = desktop_.height();
  desktop_.add_monitor("LEFT", 0, 0, w / 2, h, false, true);
  desktop_.add_monitor("RIGHT", w / 2, 0, w - w / 2, h, true, false);
  ScreenCapture capture("");
  ASSERT_EQ(capture.monitors().size(), 2u);
  Decoded primary = decode(capture.capture(0, 400, 80));
  expect_near(primary.at(0.5, 0.25), GREEN, "primary, top");
  expect_near(primary.at(0.5, 0.75), YELLOW, "primary, bottom");
  Decoded other = decode(capture.capture(1, 400, 80));
  expect_near(other.at(0.5, 0.25), RED, "other, top");
  EXPECT_THROW(capture.capture(2, 400, 80), std::out_of_range);
}

}  // namespace
}  // namespace agent::x11
