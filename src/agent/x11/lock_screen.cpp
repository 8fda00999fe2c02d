#include "agent/x11/lock_screen.h"

namespace agent::x11 {

namespace {

int width_of(Look& look, XftFont* font, const std::string& text) {
  XGlyphInfo extents{};
  XftTextExtentsUtf8(look.display, font, reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()),
                     &extents);
  return extents.xOff;
}

}  // namespace

LockScreen::LockScreen(Look& look, const std::vector<Monitor>& monitors, const std::string& text)
    : look_(look), text_(text) {
  Display* d = look_.display;
  for (const Monitor& m : monitors) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = look_.background;
    a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask;
    Cover cover;
    cover.monitor = m;
    cover.window = XCreateWindow(d, RootWindow(d, look_.screen), m.x, m.y, static_cast<unsigned>(m.width),
                                 static_cast<unsigned>(m.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XStoreName(d, cover.window, "Deskmora lock");
    cover.draw = XftDrawCreate(d, cover.window, DefaultVisual(d, look_.screen), DefaultColormap(d, look_.screen));
    XMapRaised(d, cover.window);
    covers_.push_back(cover);
  }
  XSync(d, False);
  grab();
}

LockScreen::~LockScreen() {
  Display* d = look_.display;
  if (keyboard_) XUngrabKeyboard(d, CurrentTime);
  if (pointer_) XUngrabPointer(d, CurrentTime);
  for (Cover& c : covers_) {
    XftDrawDestroy(c.draw);
    XDestroyWindow(d, c.window);
  }
  // A round trip, not a flush: once the lock is said to be gone the server
  // has let go of the keyboard and pointer, so the student's next key
  // reaches their own window rather than a grab being undone.
  XSync(d, False);
}

void LockScreen::grab() {
  if (covers_.empty()) return;
  Display* d = look_.display;
  const Window w = covers_.front().window;
  // Another client's grab (an open menu) makes these fail; keep_on_top tries
  // again until they hold.
  if (!keyboard_) keyboard_ = XGrabKeyboard(d, w, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  if (!pointer_) {
    pointer_ = XGrabPointer(d, w, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                            GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
  }
}

void LockScreen::set_text(const std::string& text) {
  text_ = text;
  for (const Cover& c : covers_) draw(c);
}

void LockScreen::draw(const Cover& c) {
  Display* d = look_.display;
  XClearWindow(d, c.window);
  XftFont* font = look_.large_font != nullptr ? look_.large_font : look_.text_font;
  const std::vector<std::string> lines = wrap_text(look_, font, text_, c.monitor.width * 3 / 4);
  const int line_height = font->height;
  int y = (c.monitor.height - static_cast<int>(lines.size()) * line_height) / 2 + font->ascent;
  for (const std::string& line : lines) {
    const int x = (c.monitor.width - width_of(look_, font, line)) / 2;
    XftDrawStringUtf8(c.draw, &look_.text, font, x, y, reinterpret_cast<const FcChar8*>(line.data()),
                      static_cast<int>(line.size()));
    y += line_height;
  }
}

bool LockScreen::handle(const XEvent& event) {
  for (const Cover& c : covers_) {
    if (event.xany.window != c.window) continue;
    if (event.type == Expose && event.xexpose.count == 0) draw(c);
    return true;
  }
  // A grab that another client took away.
  if (event.type == FocusOut || event.type == UnmapNotify) keyboard_ = false;
  return false;
}

void LockScreen::keep_on_top() {
  for (const Cover& c : covers_) XRaiseWindow(look_.display, c.window);
  // Someone else's grab ends ours without notice to us: take it again (a
  // grab we already hold is simply renewed).
  keyboard_ = pointer_ = false;
  grab();
}

}  // namespace agent::x11
