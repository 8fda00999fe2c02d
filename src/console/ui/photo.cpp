#include "console/ui/photo.h"

#include <tk.h>

#include <stdexcept>
#include <utility>

namespace deskmora::ui {
namespace {

Tk_PhotoHandle find_photo(Interp& interp, const std::string& name) {
  Tk_PhotoHandle handle = Tk_FindPhoto(interp.raw(), name.c_str());
  if (handle == nullptr) throw TclError("Tk_FindPhoto: no photo image \"" + name + "\"");
  return handle;
}

}  // namespace

Photo::Photo(Interp& interp) : interp_(&interp), name_(Interp::unique_name("photo")) {
  interp.call({"image", "create", "photo", name_});
}

Photo::~Photo() { release(); }

Photo::Photo(Photo&& other) noexcept
    : interp_(std::exchange(other.interp_, nullptr)), name_(std::move(other.name_)) {
  other.name_.clear();
}

Photo& Photo::operator=(Photo&& other) noexcept {
  if (this != &other) {
    release();
    interp_ = std::exchange(other.interp_, nullptr);
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

void Photo::release() noexcept {
  if (interp_ == nullptr) return;
  // Off the UI thread or with the image already gone this fails quietly;
  // a destructor has no one to tell.
  interp_->try_call({"image", "delete", name_});
  interp_ = nullptr;
  name_.clear();
}

void Photo::show(const Picture& picture) {
  if (!picture.consistent()) throw std::invalid_argument("Photo::show: picture size and bytes disagree");
  put(picture.rgb.data(), picture.width, picture.height, 3);
}

void Photo::show(const RgbaPicture& picture) {
  if (!picture.consistent()) throw std::invalid_argument("Photo::show: picture size and bytes disagree");
  put(picture.rgba.data(), picture.width, picture.height, 4);
}

void Photo::show_rows(const RgbaPicture& picture, int first_row, int row_count) {
  if (!picture.consistent()) throw std::invalid_argument("Photo::show_rows: picture size and bytes disagree");
  if (first_row < 0 || row_count < 1 || first_row + row_count > picture.height) {
    throw std::invalid_argument("Photo::show_rows: rows outside the picture");
  }
  if (size() != Size{picture.width, picture.height}) {
    throw std::invalid_argument("Photo::show_rows: the photo has another size");
  }
  put(picture.pixel(0, first_row), picture.width, row_count, 4, first_row, false, false);
}

void Photo::put(const unsigned char* pixels, int width, int height, int pixel_size, int y, bool alpha,
                bool set_size) {
  if (interp_ == nullptr) throw std::logic_error("Photo::show on an empty Photo");
  interp_->assert_ui_thread();
  Tk_PhotoHandle handle = find_photo(*interp_, name_);
  Tcl_Interp* raw = interp_->raw();
  // Setting the size first lets the photo shrink as well as grow; the block
  // then covers it whole, so nothing of the previous picture stays.
  if (set_size && Tk_PhotoSetSize(raw, handle, width, height) != TCL_OK) {
    throw TclError(std::string("Tk_PhotoSetSize: ") + Tcl_GetStringResult(raw));
  }
  Tk_PhotoImageBlock block{};
  // Tk only reads the block; its API just isn't const.
  block.pixelPtr = const_cast<unsigned char*>(pixels);
  block.width = width;
  block.height = height;
  block.pitch = width * pixel_size;
  block.pixelSize = pixel_size;
  // For 3-byte pixels the alpha offset lies beyond the pixel, which tells Tk
  // there is no alpha and lets it skip compositing; for 4-byte pixels these
  // are the offsets of Tk's own storage, the condition of its one-copy path.
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  // An offset at the pixel's end says "no alpha" for 4-byte pixels too.
  block.offset[3] = alpha ? 3 : pixel_size;
  if (Tk_PhotoPutBlock(raw, handle, &block, 0, y, width, height, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
    throw TclError(std::string("Tk_PhotoPutBlock: ") + Tcl_GetStringResult(raw));
  }
}

Size Photo::size() const {
  if (interp_ == nullptr) return {};
  interp_->assert_ui_thread();
  int width = 0, height = 0;
  Tk_PhotoGetSize(find_photo(*interp_, name_), &width, &height);
  return {width, height};
}

}  // namespace deskmora::ui
