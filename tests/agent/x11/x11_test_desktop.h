// A known picture on the test's X server: coloured windows the tests place,
// recolour and take down, with XRandR monitors of their choosing.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace agent::x11::testing {

class TestDesktop {
 public:
  TestDesktop() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("no X display (run under scripts/with-xvfb)");
    root_ = DefaultRootWindow(display_);
  }
  ~TestDesktop() {
    for (Window w : windows_) XDestroyWindow(display_, w);
    for (Atom name : monitors_) XRRDeleteMonitor(display_, root_, name);
    XCloseDisplay(display_);
  }
  Display* display() { return display_; }
  int width() { return DisplayWidth(display_, DefaultScreen(display_)); }
  int height() { return DisplayHeight(display_, DefaultScreen(display_)); }

  // A window filled with `rgb` (0xRRGGBB), shown at once above the others.
  Window fill(int x, int y, int w, int h, unsigned long rgb) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = rgb;
    Window win = XCreateWindow(display_, root_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                               CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display_, win);
    XSync(display_, False);
    windows_.push_back(win);
    return win;
  }
  // The top-most mapped window named `name`, with its attributes in `a`, or
  // 0. A window listed may be gone by the time it is asked about (the agent
  // takes its panels away while tests watch): it is passed over, and the
  // error that is not the test's is ignored.
  Window top_window_named(const std::string& name, XWindowAttributes& a) {
    XSync(display_, False);
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window root_return, parent, found = 0;
    Window* children = nullptr;
    unsigned n = 0;
    XQueryTree(display_, root_, &root_return, &parent, &children, &n);
    for (unsigned i = n; i-- > 0 && found == 0;) {
      char* title = nullptr;
      if (XGetWindowAttributes(display_, children[i], &a) != 0 && a.map_state == IsViewable &&
          XFetchName(display_, children[i], &title) != 0 && title != nullptr && name == title) {
        found = children[i];
      }
      if (title != nullptr) XFree(title);
    }
    if (children != nullptr) XFree(children);
    XSync(display_, False);
    XSetErrorHandler(before);
    return found;
  }
  void recolour(Window win, unsigned long rgb) {
    XSetWindowBackground(display_, win, rgb);
    XClearWindow(display_, win);
    XSync(display_, False);
  }
  // A monitor named `name` over the given part of the screen. The one that
  // takes the server's output replaces the monitor the server made for it.
  void add_monitor(const char* name, int x, int y, int w, int h, bool primary, bool takes_output) {
    XRRMonitorInfo* m = XRRAllocateMonitor(display_, takes_output ? 1 : 0);
    if (takes_output) {
      XRRScreenResources* resources = XRRGetScreenResources(display_, root_);
      m->outputs[0] = resources->noutput > 0 ? resources->outputs[0] : 0;
      XRRFreeScreenResources(resources);
    }
    m->name = XInternAtom(display_, name, False);
    m->primary = primary ? True : False;
    m->x = x;
    m->y = y;
    m->width = w;
    m->height = h;
    m->mwidth = w / 4;
    m->mheight = h / 4;
    XRRSetMonitor(display_, root_, m);
    monitors_.push_back(m->name);
    XFree(m);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window root_;
  std::vector<Window> windows_;
  std::vector<Atom> monitors_;
};

}  // namespace agent::x11::testing
