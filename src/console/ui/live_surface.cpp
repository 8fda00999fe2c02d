#include "console/ui/live_surface.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "console/ui/shm_window.h"

namespace deskmora::ui {
namespace {

bool photo_asked() {
  const char* value = std::getenv("DESKMORA_NO_XSHM");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

LiveSurface::LiveSurface(Interp& interp, const Widget& label, std::string_view background)
    : interp_(interp), label_(label) {
  interp_.assert_ui_thread();
  if (photo_asked()) return;
  // No background: Tk draws nothing in the frame, the images draw it all.
  // Its events are the label's (same place, same size), so the label's
  // bindings serve both.
  frame_ = Widget::create("frame", label_, "shm",
                          {{"-background", ""}, {"-borderwidth", 0}, {"-highlightthickness", 0}, {"-takefocus", 0}});
  interp_.call({"bindtags", frame_.path(),
                TclObj::list({TclObj(label_.path()), TclObj(frame_.path()), TclObj(label_.winfo("toplevel")),
                              TclObj("all")})});
  shm_ = ShmWindow::open(interp_, frame_.path(), std::string(background));
  if (!shm_) {
    frame_.destroy();
    frame_ = Widget();
  }
}

LiveSurface::~LiveSurface() = default;

std::shared_ptr<PixelBuffer> LiveSurface::next_buffer() const { return shm_ ? shm_->back() : nullptr; }

void LiveSurface::show(const RgbaPicture& picture, const std::vector<RowBand>* changed, const PixelBuffer* written) {
  if (!picture.consistent()) throw std::invalid_argument("LiveSurface::show: picture size and bytes disagree");
  interp_.assert_ui_thread();
  if (shm_) {
    const Size size{picture.width, picture.height};
    const std::shared_ptr<PixelBuffer> back = shm_->back();
    const bool ready = written != nullptr && back && written == back.get();
    if (!ready) {
      if (!shm_->reserve(size)) {
        _give_up_shared_memory();
        _show_photo(picture, nullptr);
        return;
      }
      write_pixels(picture, *shm_->back());
    }
    if (!placed_) {
      // Mapped at the next idle turn: its first Expose draws the picture
      // whole, whatever is put before.
      interp_.call({"place", frame_.path(), "-x", 0, "-y", 0, "-relwidth", 1, "-relheight", 1});
      placed_ = true;
    }
    shm_->present(size, showing_ ? changed : nullptr);
    showing_ = true;
    return;
  }
  _show_photo(picture, changed);
}

void LiveSurface::_show_photo(const RgbaPicture& picture, const std::vector<RowBand>* changed) {
  const bool holds_rest = photo_.valid() && changed != nullptr && photo_.size() == Size{picture.width, picture.height};
  if (holds_rest) {
    for (const RowBand& band : *changed) photo_.show_rows(picture, band.first, band.count);
  } else {
    if (!photo_.valid()) photo_ = Photo(interp_);
    photo_.show(picture);
  }
  label_.configure({{"-image", photo_.name()}});
  showing_ = true;
}

void LiveSurface::hide() {
  interp_.assert_ui_thread();
  if (shm_) {
    if (placed_) interp_.try_call({"place", "forget", frame_.path()});
    placed_ = false;
  } else {
    label_.configure({{"-image", ""}});
  }
  showing_ = false;
}

Size LiveSurface::size() const {
  if (shm_) return shm_->shown() ? shm_->shown_size() : Size{};
  return photo_.size();
}

void LiveSurface::_give_up_shared_memory() {
  shm_.reset();
  if (frame_.exists()) frame_.destroy();
  frame_ = Widget();
  placed_ = false;
  showing_ = false;
}

}  // namespace deskmora::ui
