// A widget's pixels as the X server shows them, for tests that compare what
// two widgets draw. Each test case has a display of its own (CTest starts it
// under scripts/with-xvfb), but a test's own windows may overlap: the
// toplevel is raised first, and a pair of grabs is taken again while the two
// differ (a covered grab differs; a real difference stays).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "console/ui/widget.h"

namespace deskmora::testing {

using PixelRows = std::vector<std::vector<std::uint32_t>>;

// Raw RGB rows of `widget`, taken with ImageMagick's import; empty (with a
// failure) when the grab has not the widget's size.
inline PixelRows widget_pixels(const ui::Widget& widget, const std::filesystem::path& dir) {
  widget.interp().call({"raise", widget.winfo("toplevel")});
  widget.interp().call({"update"});
  const int width = std::stoi(widget.winfo("width"));
  const int height = std::stoi(widget.winfo("height"));
  const std::filesystem::path file = dir / "widget.rgb";
  const std::string command = "import -silent -window " + widget.winfo("id") + " -depth 8 'rgb:" + file.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(file);
  PixelRows rows;
  if (bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    ADD_FAILURE() << "import gave " << bytes.size() << " bytes for " << width << "x" << height;
    return rows;
  }
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    std::vector<std::uint32_t>& row = rows.emplace_back();
    for (int x = 0; x < width; ++x, i += 3) row.push_back(byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2));
  }
  return rows;
}

// The pixels of `shown` and of `reference`, grabbed again up to `attempts`
// times while `same` says they differ.
template <typename Same>
std::pair<PixelRows, PixelRows> widget_pixel_pair(const ui::Widget& shown, const ui::Widget& reference,
                                                  const std::filesystem::path& dir, Same same, int attempts = 5) {
  std::pair<PixelRows, PixelRows> grabs;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    grabs = {widget_pixels(shown, dir), widget_pixels(reference, dir)};
    if (same(grabs.first, grabs.second)) break;
  }
  return grabs;
}

}  // namespace deskmora::testing
