// The pictures every real desktop sends: a BGRX frame (an X server's or a
// 32-bit GDI bitmap's rows) scaled and encoded, its size and its colours as
// a JPEG decoder sees them.
#include "agent/frames/frame_encoder.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace agent {
namespace {

TEST(FrameEncoderSize, NeverWiderThanTheFrameAndEvenInHeight) {
  struct Row {
    int width, height, wanted, out_width, out_height;
  };
  for (const Row& r : {Row{1920, 1080, 640, 640, 360}, Row{1920, 1080, 1600, 1600, 900}, Row{1600, 1000, 3840, 1600, 1000},
                       Row{1366, 768, 640, 640, 360}, Row{1000, 3, 10, 10, 2}}) {
    int w = 0, h = 0;
    FrameEncoder::scaled_size(r.width, r.height, r.wanted, w, h);
    EXPECT_EQ(w, r.out_width) << r.width << "x" << r.height << " at " << r.wanted;
    EXPECT_EQ(h, r.out_height) << r.width << "x" << r.height << " at " << r.wanted;
  }
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // The pixel at a fraction of the width and height.
  const unsigned char* at(double fx, double fy) const {
    const auto x = static_cast<std::size_t>(fx * width), y = static_cast<std::size_t>(fy * height);
    return &rgb[(y * static_cast<std::size_t>(width) + x) * 3];
  }
};

Decoded decode(const std::string& jpeg) {
  tjhandle d = tjInitDecompress();
  Decoded out;
  int sub = 0, space = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  if (tjDecompressHeader3(d, bytes, static_cast<unsigned long>(jpeg.size()), &out.width, &out.height, &sub, &space) == 0) {
    out.rgb.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3);
    tjDecompress2(d, bytes, static_cast<unsigned long>(jpeg.size()), out.rgb.data(), out.width, 0, out.height, TJPF_RGB,
                  0);
  }
  tjDestroy(d);
  return out;
}

// Blue on the left half, red on the right; the rows padded past the width,
// as a bitmap's or an image's rows can be.
struct HalvesFrame {
  int width, height, stride;
  std::vector<std::uint8_t> bytes;
  HalvesFrame(int w, int h, int padding) : width(w), height(h), stride(w * 4 + padding) {
    bytes.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), 0x77);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x) * 4];
        const bool left = x < w / 2;
        p[0] = left ? 255 : 0;  // B
        p[1] = 0;               // G
        p[2] = left ? 0 : 255;  // R
        p[3] = 0;               // X: whatever the source left there
      }
    }
  }
  BgrxFrame frame() const { return BgrxFrame{bytes.data(), width, height, stride}; }
};

TEST(FrameEncoder, KeepsTheColoursAndTheirPlacesAtEverySizeAskedFor) {
  struct Case {
    const char* description;
    int width, height, padding, wanted, out_width, out_height;
  };
  // The halving path (wanted at most half), Lanczos alone, and the frame's
  // own size; a stride larger than the row.
  const Case cases[] = {
      {"Halved then Lanczos", 1920, 1080, 0, 640, 640, 360},
      {"Lanczos alone", 1920, 1080, 0, 1600, 1600, 900},
      {"As it is", 800, 600, 0, 3840, 800, 600},
      {"Padded rows", 1366, 768, 64, 640, 640, 360},
  };
  FrameEncoder encoder;
  for (const Case& c : cases) {
    HalvesFrame source(c.width, c.height, c.padding);
    Decoded d = decode(encoder.encode(source.frame(), c.wanted, 80));
    ASSERT_EQ(d.width, c.out_width) << c.description;
    ASSERT_EQ(d.height, c.out_height) << c.description;
    const unsigned char* left = d.at(0.25, 0.5);
    const unsigned char* right = d.at(0.75, 0.5);
    EXPECT_LT(left[0], 40) << c.description;
    EXPECT_GT(left[2], 215) << c.description;
    EXPECT_GT(right[0], 215) << c.description;
    EXPECT_LT(right[2], 40) << c.description;
    EXPECT_LT(left[1], 40) << c.description;
    EXPECT_LT(right[1], 40) << c.description;
  }
}

TEST(FrameEncoder, RefusesAnEmptyFrame) {
  FrameEncoder encoder;
  EXPECT_THROW(encoder.encode(BgrxFrame{}, 640, 50), std::runtime_error);
}

}  // namespace
}  // namespace agent
