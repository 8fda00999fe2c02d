#include "console/ui/photo_shade.h"

#include <tk.h>

#include <algorithm>

namespace deskmora::ui {

Picture dimmed(const Picture& picture, Rgb toward, int keep_percent) {
  const int keep = std::clamp(keep_percent, 0, 100);
  Picture out = picture;
  const int base[3] = {toward.r, toward.g, toward.b};
  for (std::size_t i = 0; i < out.rgb.size(); ++i) {
    const int target = base[i % 3];
    // The kept share of the distance to the background, rounded half away
    // from zero, so that dimming is symmetric for light and dark pixels.
    const int scaled = (static_cast<int>(out.rgb[i]) - target) * keep;
    const int moved = scaled >= 0 ? (scaled + 50) / 100 : -((-scaled + 50) / 100);
    out.rgb[i] = static_cast<std::uint8_t>(std::clamp(target + moved, 0, 255));
  }
  return out;
}

std::optional<Picture> photo_picture(Interp& interp, const Photo& photo) {
  if (!photo.valid()) return std::nullopt;
  interp.assert_ui_thread();
  Tk_PhotoHandle handle = Tk_FindPhoto(interp.raw(), photo.name().c_str());
  if (handle == nullptr) return std::nullopt;
  Tk_PhotoImageBlock block{};
  Tk_PhotoGetImage(handle, &block);
  if (block.width <= 0 || block.height <= 0 || block.pixelPtr == nullptr) return std::nullopt;
  Picture out;
  out.width = block.width;
  out.height = block.height;
  out.rgb.resize(out.row_bytes() * static_cast<std::size_t>(out.height));
  std::uint8_t* to = out.rgb.data();
  for (int y = 0; y < block.height; ++y) {
    const unsigned char* row = block.pixelPtr + static_cast<std::ptrdiff_t>(y) * block.pitch;
    for (int x = 0; x < block.width; ++x) {
      const unsigned char* pixel = row + static_cast<std::ptrdiff_t>(x) * block.pixelSize;
      *to++ = pixel[block.offset[0]];
      *to++ = pixel[block.offset[1]];
      *to++ = pixel[block.offset[2]];
    }
  }
  return out;
}

}  // namespace deskmora::ui
