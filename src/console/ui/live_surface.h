// Where a live view's picture is drawn: through X shared memory into a
// frame of its own over the label where the display allows it (its pixels
// written by the worker that decoded the frame), else in a Tk photo the
// label shows. DESKMORA_NO_XSHM=1 in the environment asks for the photo.
// Either way the picture is centred in the label at its own size, so the
// label's coordinates are the picture's for whoever maps the pointer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/ui/imaging.h"
#include "console/ui/interp.h"
#include "console/ui/photo.h"
#include "console/ui/widget.h"

namespace deskmora::ui {

class ShmWindow;

class LiveSurface {
 public:
  // Draws the pictures into `label`, the room around them in `background`.
  // Throws TclError when Tk refuses the frame or the colour.
  LiveSurface(Interp& interp, const Widget& label, std::string_view background);
  ~LiveSurface();
  LiveSurface(const LiveSurface&) = delete;
  LiveSurface& operator=(const LiveSurface&) = delete;

  // The pictures go through X shared memory.
  bool shared_memory() const { return shm_ != nullptr; }
  // Where a worker may write the next picture for show(): the image that is
  // not on screen. Null on the photo path (and once shared memory failed).
  std::shared_ptr<PixelBuffer> next_buffer() const;
  // Shows `picture`. `written` is the buffer a worker already wrote it into
  // (the pixels are turned here when it is not next_buffer() or is null).
  // With `changed`, a surface that shows a picture of the same size that
  // differs from this one only in those rows takes just them. Throws as
  // Photo::show does.
  void show(const RgbaPicture& picture, const std::vector<RowBand>* changed, const PixelBuffer* written);
  // Shows no picture: the label's text shows through.
  void hide();
  bool showing() const { return showing_; }
  // The size of the picture shown (or last shown).
  Size size() const;
  // The widget whose window the picture is drawn in: the label with its
  // photo, or the frame over it.
  const Widget& drawn_widget() const { return shm_ ? frame_ : label_; }
  // The photo's name, on the photo path.
  const std::string& photo_name() const { return photo_.name(); }

 private:
  void _show_photo(const RgbaPicture& picture, const std::vector<RowBand>* changed);
  void _give_up_shared_memory();

  Interp& interp_;
  Widget label_;
  Widget frame_;
  Photo photo_;
  std::unique_ptr<ShmWindow> shm_;
  bool showing_ = false;
  bool placed_ = false;
};

}  // namespace deskmora::ui
