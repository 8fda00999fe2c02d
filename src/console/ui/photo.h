// A Tk photo image filled from a Picture with Tk_PhotoPutBlock, with no file
// or text round-trip. The photo is the UI thread's: every call checks it.
#pragma once

#include <string>

#include "console/ui/imaging.h"
#include "console/ui/interp.h"
#include "console/ui/picture.h"

namespace deskmora::ui {

// Owns one photo image (`image create photo`) and deletes it when it goes.
// A label showing it keeps the name only, so the Photo must outlive that use,
// and must not outlive its interpreter.
class Photo {
 public:
  Photo() = default;
  // Creates an empty photo with a fresh name. Throws TclError when Tk
  // refuses, std::logic_error off the UI thread.
  explicit Photo(Interp& interp);
  ~Photo();
  Photo(Photo&& other) noexcept;
  Photo& operator=(Photo&& other) noexcept;
  Photo(const Photo&) = delete;
  Photo& operator=(const Photo&) = delete;

  bool valid() const { return interp_ != nullptr; }
  // The image's name, for a widget's -image option.
  const std::string& name() const { return name_; }

  // Makes the photo exactly the picture's size (larger or smaller than
  // before) and puts its pixels in; every widget showing it redraws. Throws
  // TclError when Tk cannot (out of memory, image deleted behind our back),
  // std::invalid_argument for an inconsistent picture, std::logic_error off
  // the UI thread or on an empty Photo.
  void show(const Picture& picture);
  // The same for 4-byte pixels, which Tk takes in one copy: it keeps its
  // pixels in this layout itself, so with the offsets {0, 1, 2, 3} and the
  // SET rule Tk_PhotoPutBlock copies the block whole instead of pixel by
  // pixel. The alpha bytes are shown as given (this console's are 255).
  void show(const RgbaPicture& picture);
  // Rows [first_row, first_row + row_count) of `picture` put where they
  // belong, for a photo that already holds the rest of it (it has the
  // picture's size): Tk redraws those rows alone. They are handed over as
  // opaque pixels without alpha, for after a put with alpha Tk rescans every
  // pixel of the photo for transparency, a cost that does not shrink with
  // the band. Throws as show() does, and std::invalid_argument for rows
  // outside the picture or a photo of another size.
  void show_rows(const RgbaPicture& picture, int first_row, int row_count);

  // The photo's current size.
  Size size() const;

 private:
  void put(const unsigned char* pixels, int width, int height, int pixel_size, int y = 0, bool alpha = true,
           bool set_size = true);
  void release() noexcept;

  Interp* interp_ = nullptr;
  std::string name_;
};

}  // namespace deskmora::ui
