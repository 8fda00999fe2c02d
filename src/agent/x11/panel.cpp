#include "agent/x11/panel.h"

#include <X11/extensions/Xrender.h>

#include <algorithm>

#include "lan_protocol/utf8.h"

namespace agent::x11 {

namespace {

constexpr int PAD = 16;
constexpr int BUTTON_HEIGHT = 40;
constexpr int BUTTON_GAP = 12;

// Thai vowels and tone marks that sit on the character before them.
bool combining(char32_t c) {
  return c == 0x0e31 || (c >= 0x0e34 && c <= 0x0e3a) || (c >= 0x0e47 && c <= 0x0e4e) || (c >= 0x0300 && c <= 0x036f);
}

int text_width(Look& look, XftFont* font, const std::string& text) {
  XGlyphInfo extents{};
  XftTextExtentsUtf8(look.display, font, reinterpret_cast<const FcChar8*>(text.data()), static_cast<int>(text.size()),
                     &extents);
  return extents.xOff;
}

XftColor colour(Display* d, int screen, unsigned long rgb) {
  XRenderColor c{static_cast<unsigned short>(((rgb >> 16) & 255) * 257), static_cast<unsigned short>(((rgb >> 8) & 255) * 257),
                 static_cast<unsigned short>((rgb & 255) * 257), 0xffff};
  XftColor out{};
  XftColorAllocValue(d, DefaultVisual(d, screen), DefaultColormap(d, screen), &c, &out);
  return out;
}

}  // namespace

// The console's palette: a dark background, light text, a blue accent.
Look::Look(Display* d, int s) : display(d), screen(s) {
  // XCloseDisplay runs the extensions' close hooks newest first. Were Xft to
  // come first (it registers itself, then asks for RENDER), RENDER's hook
  // would forget the display before Xft's frees its cached fonts through
  // RENDER, which registers the dying display again; the next display that
  // malloc puts at the same address then sends requests with opcodes read
  // from freed memory (BadRequest, or a wait for a reply that never comes).
  // RENDER known first is closed last.
  int event_base = 0, error_base = 0;
  XRenderQueryExtension(d, &event_base, &error_base);
  text_font = XftFontOpenName(d, s, "TH SarabunPSK:pixelsize=30");
  large_font = XftFontOpenName(d, s, "TH SarabunPSK:pixelsize=48:weight=bold");
  text = colour(d, s, 0xe8eef6);
  muted = colour(d, s, 0x9fb0c4);
  button_text = colour(d, s, 0xffffff);
  background = 0x0f1720;
  panel = 0x1b2633;
  button = 0x2563eb;
  accent = 0xd97706;
}

Look::~Look() {
  Visual* visual = DefaultVisual(display, screen);
  Colormap map = DefaultColormap(display, screen);
  for (XftColor* c : {&text, &muted, &button_text}) XftColorFree(display, visual, map, c);
  if (text_font != nullptr) XftFontClose(display, text_font);
  if (large_font != nullptr) XftFontClose(display, large_font);
}

std::vector<std::string> wrap_text(Look& look, XftFont* font, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t newline = text.find('\n', start);
    const std::string paragraph = text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
    start = newline == std::string::npos ? text.size() : newline + 1;
    std::string line;
    std::size_t last_space = std::string::npos;
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
      const std::size_t begin = pos;
      const char32_t c = lan_protocol::utf8::decode(paragraph, pos);
      // A base character takes its marks along.
      std::size_t end = pos;
      while (end < paragraph.size()) {
        std::size_t next = end;
        if (!combining(lan_protocol::utf8::decode(paragraph, next))) break;
        end = next;
      }
      const std::string cluster = paragraph.substr(begin, end - begin);
      pos = end;
      if (!line.empty() && text_width(look, font, line + cluster) > width) {
        if (c != U' ' && last_space != std::string::npos) {
          lines.push_back(line.substr(0, last_space));
          line = line.substr(last_space + 1);
        } else {
          lines.push_back(line);
          line.clear();
        }
        last_space = std::string::npos;
        if (c == U' ') continue;
      }
      if (c == U' ') last_space = line.size();
      line += cluster;
    }
    lines.push_back(line);
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

Panel::Panel(Look& look, const std::string& text, std::vector<Button> buttons, int width, int area_x, int area_y,
             int area_width, int area_height, bool centred)
    : look_(look),
      text_(text),
      buttons_(std::move(buttons)),
      width_(width),
      area_x_(area_x),
      area_y_(area_y),
      area_width_(area_width),
      area_height_(area_height),
      centred_(centred) {
  Display* d = look_.display;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = look_.panel;
  a.border_pixel = look_.button;
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
  window_ = XCreateWindow(d, RootWindow(d, look_.screen), 0, 0, 10, 10, 2, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &a);
  XStoreName(d, window_, "Deskmora");
  draw_ = XftDrawCreate(d, window_, DefaultVisual(d, look_.screen), DefaultColormap(d, look_.screen));
  layout();
  XMapRaised(d, window_);
}

Panel::~Panel() {
  XftDrawDestroy(draw_);
  XDestroyWindow(look_.display, window_);
}

void Panel::set_text(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  layout();
  draw();
}

void Panel::layout() {
  lines_ = wrap_text(look_, look_.text_font, text_, width_ - 2 * PAD);
  const int line_height = look_.text_font->height;
  height_ = PAD + static_cast<int>(lines_.size()) * line_height + PAD;
  button_boxes_.clear();
  if (!buttons_.empty()) {
    int total = 0;
    std::vector<int> widths;
    for (const Button& b : buttons_) {
      widths.push_back(std::max(110, text_width(look_, look_.text_font, b.label) + 2 * PAD));
      total += widths.back();
    }
    total += BUTTON_GAP * static_cast<int>(buttons_.size() - 1);
    int x = (width_ - total) / 2;
    for (int w : widths) {
      button_boxes_.push_back(XRectangle{static_cast<short>(x), static_cast<short>(height_),
                                         static_cast<unsigned short>(w), BUTTON_HEIGHT});
      x += w + BUTTON_GAP;
    }
    height_ += BUTTON_HEIGHT + PAD;
  }
  const int x = area_x_ + (area_width_ - width_) / 2;
  const int y = centred_ ? area_y_ + (area_height_ - height_) / 2 : area_y_ + PAD;
  XMoveResizeWindow(look_.display, window_, x, y, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
}

void Panel::draw() {
  Display* d = look_.display;
  XClearWindow(d, window_);
  const int line_height = look_.text_font->height;
  int y = PAD + look_.text_font->ascent;
  for (const std::string& line : lines_) {
    const int x = (width_ - text_width(look_, look_.text_font, line)) / 2;
    XftDrawStringUtf8(draw_, &look_.text, look_.text_font, x, y, reinterpret_cast<const FcChar8*>(line.data()),
                      static_cast<int>(line.size()));
    y += line_height;
  }
  GC gc = XCreateGC(d, window_, 0, nullptr);
  XSetForeground(d, gc, look_.button);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const XRectangle& box = button_boxes_[i];
    XFillRectangle(d, window_, gc, box.x, box.y, box.width, box.height);
    const std::string& label = buttons_[i].label;
    const int tx = box.x + (box.width - text_width(look_, look_.text_font, label)) / 2;
    const int ty = box.y + (box.height + look_.text_font->ascent - look_.text_font->descent) / 2;
    XftDrawStringUtf8(draw_, &look_.button_text, look_.text_font, tx, ty,
                      reinterpret_cast<const FcChar8*>(label.data()), static_cast<int>(label.size()));
  }
  XFreeGC(d, gc);
}

bool Panel::handle(const XEvent& event) {
  if (event.xany.window != window_) return false;
  if (event.type == Expose && event.xexpose.count == 0) draw();
  if (event.type == ButtonRelease && event.xbutton.button == Button1) {
    for (std::size_t i = 0; i < button_boxes_.size(); ++i) {
      const XRectangle& box = button_boxes_[i];
      if (event.xbutton.x >= box.x && event.xbutton.x < box.x + box.width && event.xbutton.y >= box.y &&
          event.xbutton.y < box.y + box.height) {
        // The callback may destroy this panel: copy it out first.
        std::function<void()> pressed = buttons_[i].pressed;
        if (pressed) pressed();
        return true;
      }
    }
  }
  return true;
}

void Panel::raise() { XRaiseWindow(look_.display, window_); }

}  // namespace agent::x11
