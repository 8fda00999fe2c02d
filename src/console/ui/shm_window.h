// A Tk frame's X window drawn from a pair of X shared-memory images: the
// picture's pixels are written straight into the server's format (by a
// worker, into the image not being shown) and put with XShmPutImage, with
// none of Tk's photo conversion on the UI thread. X11 only; elsewhere, or
// where the server cannot share memory with us, there is none.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/ui/imaging.h"
#include "console/ui/interp.h"

namespace deskmora::ui {

class ShmWindow {
 public:
  // Draws into the frame at `frame_path` (a frame with an empty -background,
  // so Tk paints nothing of its own there), the room around the picture in
  // `background`. Null when the display has no MIT-SHM, its pixels are not
  // 32-bit true colour, or attaching a segment fails (a display on another
  // machine, say).
  static std::unique_ptr<ShmWindow> open(Interp& interp, const std::string& frame_path,
                                         const std::string& background);
  virtual ~ShmWindow() = default;

  // The image the next picture may be written into, which is not the one
  // shown; it stays valid memory for as long as the pointer is held, but is
  // shown only while it is still this window's back image.
  virtual std::shared_ptr<PixelBuffer> back() const = 0;
  // Makes the pair hold pictures of `size` (a new pair when larger); the
  // pixels of the back image are then undefined. False when a new segment
  // cannot be had: the window draws nothing more.
  virtual bool reserve(Size size) = 0;
  // Shows the back image's picture of `size`, centred, and makes it the
  // front one. With `rows`, a window showing a picture of that size gets
  // only those rows (the rest is the same).
  virtual void present(Size size, const std::vector<RowBand>* rows) = 0;
  // Whether a picture is shown, and its size.
  virtual bool shown() const = 0;
  virtual Size shown_size() const = 0;
  // Forgets the shown picture, keeping the images.
  virtual void clear() = 0;
};

}  // namespace deskmora::ui
