#include "console/ui/shm_window.h"

#ifdef _WIN32

namespace deskmora::ui {

std::unique_ptr<ShmWindow> ShmWindow::open(Interp&, const std::string&, const std::string&) { return nullptr; }

}  // namespace deskmora::ui

#else

#include <sys/ipc.h>
#include <sys/shm.h>
#include <tk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace deskmora::ui {
namespace {

// The byte of a 32-bit pixel that `mask` covers, if it covers one whole.
std::optional<int> byte_of(unsigned long mask, int byte_order) {
  for (int byte = 0; byte < 4; ++byte) {
    if (mask == 0xffUL << (8 * byte)) return byte_order == LSBFirst ? byte : 3 - byte;
  }
  return std::nullopt;
}

int record_error(ClientData flag, XErrorEvent*) {
  *static_cast<bool*>(flag) = true;
  return 0;
}

// One shared image: the server's view of the segment and ours. The memory
// itself belongs to `pixels`, so a worker still writing into it keeps it
// until it is done, even after the server has let it go.
struct SharedImage {
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  std::shared_ptr<PixelBuffer> pixels;
  bool attached = false;
};

class X11ShmWindow final : public ShmWindow {
 public:
  X11ShmWindow(Tk_Window window, XColor* background)
      : window_(window), display_(Tk_Display(window)), background_(background) {
    Tk_MakeWindowExist(window_);
    gc_ = XCreateGC(display_, Tk_WindowId(window_), 0, nullptr);
    XSetForeground(display_, gc_, background_->pixel);
    Tk_CreateEventHandler(window_, ExposureMask | StructureNotifyMask, on_event, this);
  }

  ~X11ShmWindow() override {
    if (window_ != nullptr) {
      Tk_DeleteEventHandler(window_, ExposureMask | StructureNotifyMask, on_event, this);
      release();
    }
  }

  std::shared_ptr<PixelBuffer> back() const override { return images_[1 - front_].pixels; }

  bool reserve(Size size) override {
    if (window_ == nullptr) return false;
    if (size.width <= capacity_.width && size.height <= capacity_.height) return true;
    const Size wanted{std::max(size.width, capacity_.width), std::max(size.height, capacity_.height)};
    detach_all();
    capacity_ = {};
    shown_ = false;
    for (SharedImage& image : images_) {
      if (!attach(image, wanted)) {
        detach_all();
        return false;
      }
    }
    capacity_ = wanted;
    return true;
  }

  void present(Size size, const std::vector<RowBand>* rows) override {
    if (window_ == nullptr || capacity_.width < size.width || capacity_.height < size.height) return;
    const SharedImage& back = images_[1 - front_];
    if (rows != nullptr && shown_ && shown_size_ == size) {
      const Point at = origin(size);
      for (const RowBand& band : *rows) {
        XShmPutImage(display_, Tk_WindowId(window_), gc_, back.image, 0, band.first, at.x, at.y + band.first,
                     static_cast<unsigned>(size.width), static_cast<unsigned>(band.count), False);
      }
    } else {
      draw(back, size);
    }
    // The server reads the segment when it carries the put out; the image
    // goes back to the workers only once it has.
    XSync(display_, False);
    front_ = 1 - front_;
    shown_ = true;
    shown_size_ = size;
  }

  bool shown() const override { return shown_; }
  Size shown_size() const override { return shown_size_; }
  void clear() override { shown_ = false; }

 private:
  static void on_event(ClientData data, XEvent* event) {
    auto* self = static_cast<X11ShmWindow*>(data);
    if (event->type == DestroyNotify) {
      // The frame goes with its window; so does everything drawn in it.
      self->release();
      self->window_ = nullptr;
    } else if ((event->type == Expose && event->xexpose.count == 0) || event->type == ConfigureNotify) {
      self->repaint();
    }
  }

  // The picture's top left in the window: centred, as a label centres its
  // image, half the spare room rounded down.
  Point origin(Size size) const {
    return {std::max(0, (Tk_Width(window_) - size.width) / 2), std::max(0, (Tk_Height(window_) - size.height) / 2)};
  }

  void repaint() {
    if (window_ == nullptr || !Tk_IsMapped(window_) || !shown_) return;
    draw(images_[front_], shown_size_);
    XSync(display_, False);
  }

  // The whole picture and the room around it.
  void draw(const SharedImage& image, Size size) {
    const Point at = origin(size);
    const int width = Tk_Width(window_), height = Tk_Height(window_);
    const int right = at.x + size.width, bottom = at.y + size.height;
    const Drawable drawable = Tk_WindowId(window_);
    auto fill = [&](int x, int y, int w, int h) {
      if (w > 0 && h > 0) XFillRectangle(display_, drawable, gc_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    };
    fill(0, 0, width, at.y);
    fill(0, bottom, width, height - bottom);
    fill(0, at.y, at.x, size.height);
    fill(right, at.y, width - right, size.height);
    XShmPutImage(display_, drawable, gc_, image.image, 0, 0, at.x, at.y, static_cast<unsigned>(size.width),
                 static_cast<unsigned>(size.height), False);
  }

  bool attach(SharedImage& shared, Size size) {
    shared = {};
    XImage* image = XShmCreateImage(display_, Tk_Visual(window_), static_cast<unsigned>(Tk_Depth(window_)), ZPixmap,
                                    nullptr, &shared.segment, static_cast<unsigned>(size.width),
                                    static_cast<unsigned>(size.height));
    if (image == nullptr) return false;
    shared.image = image;
    const Visual* visual = Tk_Visual(window_);
    const std::optional<int> red = byte_of(visual->red_mask, image->byte_order);
    const std::optional<int> green = byte_of(visual->green_mask, image->byte_order);
    const std::optional<int> blue = byte_of(visual->blue_mask, image->byte_order);
    if (image->bits_per_pixel != 32 || !red || !green || !blue) return false;
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    shared.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shared.segment.shmid < 0) return false;
    void* address = shmat(shared.segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(shared.segment.shmid, IPC_RMID, nullptr);
      return false;
    }
    shared.segment.shmaddr = image->data = static_cast<char*>(address);
    shared.segment.readOnly = False;
    auto pixels = std::make_shared<PixelBuffer>();
    pixels->owner = std::shared_ptr<void>(address, [](void* memory) { shmdt(memory); });
    pixels->data = static_cast<std::uint8_t*>(address);
    pixels->stride = image->bytes_per_line;
    pixels->size = size;
    pixels->layout = {*red, *green, *blue};
    shared.pixels = std::move(pixels);
    // A server that cannot reach the segment (on another machine, or in
    // another IPC namespace) answers the attach with an error, not a reply.
    bool failed = false;
    Tk_ErrorHandler handler = Tk_CreateErrorHandler(display_, -1, -1, -1, record_error, &failed);
    const Bool asked = XShmAttach(display_, &shared.segment);
    XSync(display_, False);
    Tk_DeleteErrorHandler(handler);
    // Marked for removal now, the segment goes once both sides let go.
    shmctl(shared.segment.shmid, IPC_RMID, nullptr);
    shared.attached = asked != False && !failed;
    return shared.attached;
  }

  void detach(SharedImage& shared) {
    if (shared.attached) XShmDetach(display_, &shared.segment);
    if (shared.image != nullptr) {
      // The memory is the segment's, let go by `pixels`; XDestroyImage
      // would free it.
      shared.image->data = nullptr;
      XDestroyImage(shared.image);
    }
    shared = {};
  }

  void detach_all() {
    for (SharedImage& image : images_) detach(image);
    XSync(display_, False);
  }

  void release() {
    if (window_ == nullptr) return;
    detach_all();
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    gc_ = nullptr;
    if (background_ != nullptr) Tk_FreeColor(background_);
    background_ = nullptr;
    capacity_ = {};
    shown_ = false;
  }

  Tk_Window window_;
  Display* display_;
  XColor* background_;
  GC gc_ = nullptr;
  std::array<SharedImage, 2> images_;
  int front_ = 0;
  Size capacity_;
  bool shown_ = false;
  Size shown_size_;
};

}  // namespace

std::unique_ptr<ShmWindow> ShmWindow::open(Interp& interp, const std::string& frame_path,
                                           const std::string& background) {
  interp.assert_ui_thread();
  Tcl_Interp* raw = interp.raw();
  Tk_Window window = Tk_NameToWindow(raw, frame_path.c_str(), Tk_MainWindow(raw));
  if (window == nullptr) throw TclError(std::string("Tk_NameToWindow: ") + Tcl_GetStringResult(raw));
  if (!XShmQueryExtension(Tk_Display(window)) || Tk_Visual(window)->c_class != TrueColor) return nullptr;
  XColor* color = Tk_GetColor(raw, window, Tk_GetUid(background.c_str()));
  if (color == nullptr) throw TclError(std::string("Tk_GetColor: ") + Tcl_GetStringResult(raw));
  auto shm = std::make_unique<X11ShmWindow>(window, color);
  // A first small pair says whether the server takes our segments at all.
  if (!shm->reserve({16, 16})) return nullptr;
  return shm;
}

}  // namespace deskmora::ui

#endif
