#include "agent/x11/screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <stdexcept>

namespace agent::x11 {

// One shared-memory image, as large as the largest monitor asked for.
struct ScreenCapture::SharedImage {
  Display* display = nullptr;
  XShmSegmentInfo info{};
  XImage* image = nullptr;

  SharedImage(Display* d, int width, int height) : display(d) {
    const int screen = DefaultScreen(d);
    image = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                            nullptr, &info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) throw std::runtime_error("XShmCreateImage failed");
    if (image->bits_per_pixel != 32) {
      XDestroyImage(image);
      throw std::runtime_error("XShmCreateImage: not 32 bits a pixel");
    }
    info.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height),
                        IPC_CREAT | 0600);
    if (info.shmid < 0) {
      XDestroyImage(image);
      throw std::runtime_error("shmget failed");
    }
    info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    // Marked for removal at once: the segment goes with the last detach,
    // even if this process is killed.
    shmctl(info.shmid, IPC_RMID, nullptr);
    info.readOnly = False;
    if (image->data == reinterpret_cast<char*>(-1) || !XShmAttach(d, &info)) {
      image->data = nullptr;
      XDestroyImage(image);
      throw std::runtime_error("XShmAttach failed");
    }
    XSync(d, False);
  }
  ~SharedImage() {
    XShmDetach(display, &info);
    shmdt(info.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
  }
};

ScreenCapture::ScreenCapture(const std::string& display_name) {
  display_ = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display_ == nullptr) throw std::runtime_error("XOpenDisplay " + display_name + " failed");
  const int screen = DefaultScreen(display_);
  root_ = RootWindow(display_, screen);
  Visual* visual = DefaultVisual(display_, screen);
  if (DefaultDepth(display_, screen) < 24 || visual->red_mask != 0xff0000 || visual->blue_mask != 0xff) {
    XCloseDisplay(display_);
    throw std::runtime_error("the X screen is not 24-bit true colour");
  }
  int error_base = 0;
  if (XDamageQueryExtension(display_, &damage_event_, &error_base)) {
    damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);
  } else {
    damage_event_ = -1;
  }
  if (XShmQueryExtension(display_)) {
    try {
      shm_ = std::make_unique<SharedImage>(display_, DisplayWidth(display_, screen), DisplayHeight(display_, screen));
    } catch (const std::exception&) {
      shm_.reset();  // a remote display or no shared memory: XGetImage
    }
  }
}

ScreenCapture::~ScreenCapture() {
  shm_.reset();
  if (plain_image_ != nullptr) XDestroyImage(static_cast<XImage*>(plain_image_));
  if (damage_ != 0) XDamageDestroy(display_, damage_);
  XCloseDisplay(display_);
}

std::vector<Monitor> ScreenCapture::monitors() {
  std::lock_guard<std::mutex> hold(lock_);
  return monitors_locked();
}

std::vector<Monitor> ScreenCapture::monitors_locked() {
  std::vector<Monitor> out;
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
  for (int i = 0; i < count; ++i) {
    Monitor m{info[i].x, info[i].y, info[i].width, info[i].height};
    if (info[i].primary) {
      out.insert(out.begin(), m);
    } else {
      out.push_back(m);
    }
  }
  if (info != nullptr) XRRFreeMonitors(info);
  if (out.empty()) {
    const int screen = DefaultScreen(display_);
    out.push_back(Monitor{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)});
  }
  return out;
}

bool ScreenCapture::damaged() {
  if (damage_event_ < 0) return true;
  // Everything drawn before now has reached us once the round trip is back.
  XSync(display_, False);
  bool any = false;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == damage_event_ + XDamageNotify) any = true;
  }
  // Re-armed before the capture, so what is drawn during it counts as new.
  if (any) XDamageSubtract(display_, damage_, None, None);
  return any;
}

BgrxFrame ScreenCapture::grab(const Monitor& m) {
  const bool fits = shm_ && m.width <= shm_->image->width && m.height <= shm_->image->height;
  if (fits) {
    // The shared image keeps its full size; a monitor-sized image is read
    // into its start, its rows as long as the monitor is wide (the server
    // lays them out by the width it is asked for).
    XImage* image = shm_->image;
    const int full_width = image->width, full_height = image->height;
    image->width = m.width;
    image->height = m.height;
    const Bool ok = XShmGetImage(display_, root_, image, m.x, m.y, AllPlanes);
    image->width = full_width;
    image->height = full_height;
    if (ok) {
      return BgrxFrame{reinterpret_cast<const std::uint8_t*>(image->data), m.width, m.height, m.width * 4};
    }
  }
  if (plain_image_ != nullptr) XDestroyImage(static_cast<XImage*>(plain_image_));
  XImage* image = XGetImage(display_, root_, m.x, m.y, static_cast<unsigned>(m.width), static_cast<unsigned>(m.height),
                            AllPlanes, ZPixmap);
  plain_image_ = image;
  if (image == nullptr || image->bits_per_pixel != 32) throw std::runtime_error("XGetImage failed");
  return BgrxFrame{reinterpret_cast<const std::uint8_t*>(image->data), m.width, m.height, image->bytes_per_line};
}

std::string ScreenCapture::capture(int index, int width, int quality) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::vector<Monitor> all = monitors_locked();
  if (index < 0 || static_cast<std::size_t>(index) >= all.size()) throw std::out_of_range("no monitor " + std::to_string(index));
  const Monitor& m = all[static_cast<std::size_t>(index)];
  if (damaged()) unchanged_.clear();
  const auto key = std::make_tuple(index, width, quality);
  if (auto kept = unchanged_.find(key); kept != unchanged_.end() && kept->second.first == m) return kept->second.second;
  std::string jpeg = encoder_.encode(grab(m), width, quality);
  ++encodes_;
  unchanged_[key] = {m, jpeg};
  return jpeg;
}

}  // namespace agent::x11
