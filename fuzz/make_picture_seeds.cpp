// Writes the seed corpus of fuzz_picture into the directory given: small
// screen-like JPEGs made with TurboJPEG in the shapes computers send
// (baseline and progressive, 4:2:0, 4:2:2, 4:4:4, grey, CMYK, odd sizes),
// and the damaged kinds the console must judge (cut short, stray bytes
// before the end marker). Each file starts with the nine bytes fuzz_picture
// reads its sizes from.
//   make_picture_seeds DIR
#include <turbojpeg.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Shape {
  const char* name;
  int width, height;
  int subsampling;  // TJSAMP_*
  int pixel_format; // TJPF_RGB or TJPF_CMYK
  bool progressive;
  int quality;
  // The harness's sizes: box, live target, display mode.
  int box_width, box_height, target_width, target_height;
  std::uint8_t mode;
};

// A desktop in miniature: a title bar, a window, lines of "text".
std::vector<unsigned char> screen(int width, int height, int channels) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                    static_cast<std::size_t>(channels));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char r = static_cast<unsigned char>(30 + x * 150 / width);
      unsigned char g = static_cast<unsigned char>(60 + y * 120 / height);
      unsigned char b = 140;
      if (y < height / 8) {
        r = g = b = 40;
      } else if (x > width / 6 && x < width * 5 / 6 && y > height / 4) {
        r = g = b = 235;
        if ((y / 3) % 3 == 0 && ((x * 7 + y) % 13) < 8) r = g = b = 20;
      }
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x)) *
                                 static_cast<std::size_t>(channels)];
      if (channels == 3) {
        p[0] = r, p[1] = g, p[2] = b;
      } else {
        p[0] = static_cast<unsigned char>(255 - r), p[1] = static_cast<unsigned char>(255 - g);
        p[2] = static_cast<unsigned char>(255 - b), p[3] = 0;
      }
    }
  }
  return pixels;
}

std::string encode(const Shape& shape) {
  tjhandle handle = tjInitCompress();
  if (handle == nullptr) throw std::runtime_error("tjInitCompress failed");
  const int channels = shape.pixel_format == TJPF_CMYK ? 4 : 3;
  std::vector<unsigned char> pixels = screen(shape.width, shape.height, channels);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int flags = shape.progressive ? TJFLAG_PROGRESSIVE : 0;
  const int rc = tjCompress2(handle, pixels.data(), shape.width, 0, shape.height, shape.pixel_format, &out, &size,
                             shape.subsampling, shape.quality, flags);
  std::string bytes;
  if (rc == 0) bytes.assign(reinterpret_cast<const char*>(out), size);
  const std::string error = rc == 0 ? std::string() : tjGetErrorStr2(handle);
  tjFree(out);
  tjDestroy(handle);
  if (rc != 0) throw std::runtime_error("tjCompress2: " + error);
  return bytes;
}

std::string parameters(const Shape& shape) {
  auto side = [](int value) {
    const unsigned stored = static_cast<unsigned>(value - 1);
    return std::string{static_cast<char>(stored >> 8), static_cast<char>(stored & 0xff)};
  };
  return side(shape.box_width) + side(shape.box_height) + side(shape.target_width) + side(shape.target_height) +
         std::string(1, static_cast<char>(shape.mode));
}

void write(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::ofstream file(dir + "/" + name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + dir + "/" + name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_picture_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Shape shapes[] = {
      {"baseline_420", 96, 64, TJSAMP_420, TJPF_RGB, false, 75, 40, 30, 200, 150, 1},
      {"baseline_444_odd", 37, 23, TJSAMP_444, TJPF_RGB, false, 80, 37, 23, 11, 7, 0},
      {"baseline_422_odd", 41, 29, TJSAMP_422, TJPF_RGB, false, 70, 20, 20, 13, 9, 2},
      {"progressive_420", 80, 60, TJSAMP_420, TJPF_RGB, true, 75, 10, 8, 40, 30, 3},
      {"progressive_444", 48, 32, TJSAMP_444, TJPF_RGB, true, 85, 64, 48, 24, 16, 1},
      {"grey", 48, 32, TJSAMP_GRAY, TJPF_RGB, false, 75, 24, 24, 6, 4, 0},
      {"cmyk", 32, 24, TJSAMP_444, TJPF_CMYK, false, 75, 16, 12, 8, 6, 2},
      {"odd_420", 33, 17, TJSAMP_420, TJPF_RGB, false, 60, 5, 3, 7, 5, 3},
  };
  try {
    std::string truncated_source, stray_source;
    for (const Shape& shape : shapes) {
      const std::string jpeg = encode(shape);
      write(dir, std::string(shape.name) + ".jpg.seed", parameters(shape) + jpeg);
      if (shape.name == std::string("baseline_420")) truncated_source = parameters(shape) + jpeg;
      if (shape.name == std::string("progressive_420")) stray_source = parameters(shape) + jpeg;
    }
    // A transfer cut off two thirds of the way through the picture.
    write(dir, "truncated.jpg.seed", truncated_source.substr(0, truncated_source.size() * 2 / 3));
    // Two stray bytes just before the end-of-picture marker, as some
    // encoders leave them: the picture still counts.
    std::string stray = stray_source;
    stray.insert(stray.size() - 2, "\x00\x00", 2);
    write(dir, "stray_bytes_before_end.jpg.seed", stray);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_picture_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
