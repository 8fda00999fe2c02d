#include "agent/windows/panel.h"

#include "console/platform/windows_headers.h"

#include <algorithm>
#include <stdexcept>

#include "agent/wide_text.h"
#include "agent/windows/student_windows.h"
#include "console/platform/system_error_text.h"

namespace agent::windows {

namespace {

constexpr const wchar_t* PANEL_CLASS = L"DeskmoraPanel";
constexpr const wchar_t* LOCK_CLASS = L"DeskmoraLock";
constexpr int FIRST_BUTTON_ID = 100;
constexpr COLORREF PANEL_BACKGROUND = RGB(255, 255, 255);
constexpr COLORREF LOCK_BACKGROUND = RGB(20, 32, 64);

// Windows' line breaks in a static control are CR LF.
std::wstring shown_text(const std::string& utf8) {
  std::wstring text = wide_text(utf8), out;
  for (wchar_t c : text) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

LRESULT CALLBACK panel_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* panel = reinterpret_cast<Panel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      if (panel != nullptr && HIWORD(w) == BN_CLICKED && LOWORD(w) >= FIRST_BUTTON_ID) {
        panel->press(static_cast<std::size_t>(LOWORD(w) - FIRST_BUTTON_ID));
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(w), PANEL_BACKGROUND);
      return static_cast<LRESULT>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
    case WM_MOUSEACTIVATE:
      // A click on a panel's button works without taking the keyboard
      // from the student's window (or the teacher's typing into it).
      return MA_NOACTIVATE;
    case WM_CLOSE:
      return 0;  // only the agent closes its panels
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

LRESULT CALLBACK lock_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* covers = reinterpret_cast<LockCovers*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT:
      if (covers != nullptr) {
        covers->paint(window);
        return 0;
      }
      break;
    case WM_CLOSE:
    case WM_SYSCOMMAND:
      return 0;  // Alt+F4 and the system menu end nothing
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
      return TRUE;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

void register_class(const wchar_t* name, WNDPROC procedure, HBRUSH background) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = procedure;
  c.hInstance = GetModuleHandleW(nullptr);
  c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  c.hbrBackground = background;
  c.lpszClassName = name;
  if (RegisterClassExW(&c) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("RegisterClassExW: " + deskmora::system_error_text(static_cast<int>(GetLastError())));
  }
}

HFONT make_font(int pixels, int weight) {
  return CreateFontW(-pixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, THAI_FONT_FAMILY);
}

void topmost(HWND window) {
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

}  // namespace

Look::Look() {
  text_font = make_font(30, FW_NORMAL);
  large_font = make_font(48, FW_BOLD);
  panel_brush = CreateSolidBrush(PANEL_BACKGROUND);
  lock_brush = CreateSolidBrush(LOCK_BACKGROUND);
  register_class(PANEL_CLASS, panel_procedure, panel_brush);
  register_class(LOCK_CLASS, lock_procedure, lock_brush);
}

Look::~Look() {
  UnregisterClassW(PANEL_CLASS, GetModuleHandleW(nullptr));
  UnregisterClassW(LOCK_CLASS, GetModuleHandleW(nullptr));
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(text_font), static_cast<HGDIOBJ>(large_font),
                    static_cast<HGDIOBJ>(panel_brush), static_cast<HGDIOBJ>(lock_brush)}) {
    if (o != nullptr) DeleteObject(o);
  }
}

Panel::Panel(Look& look, const wchar_t* title, const std::string& text, std::vector<Button> buttons, int width,
             const MonitorArea& area)
    : look_(look), buttons_(std::move(buttons)), text_(shown_text(text)), width_(width), area_(area) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // WS_EX_NOACTIVATE: shown and clickable, never the foreground window.
  window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, PANEL_CLASS, title,
                            WS_POPUP | WS_BORDER, area.x, area.y, width, 100, nullptr, nullptr, instance, nullptr);
  if (window_ == nullptr) {
    throw std::runtime_error("CreateWindowExW: " + deskmora::system_error_text(static_cast<int>(GetLastError())));
  }
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  label_ = CreateWindowExW(0, L"STATIC", text_.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 0, 10, 10,
                           window_, nullptr, instance, nullptr);
  SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(look_.text_font), FALSE);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    HWND b = CreateWindowExW(0, L"BUTTON", wide_text(buttons_[i].label).c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                             0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, window_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(FIRST_BUTTON_ID + i)), instance, nullptr);
    SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(look_.text_font), FALSE);
    button_windows_.push_back(b);
  }
  lay_out();
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  topmost(window_);
}

Panel::~Panel() {
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void Panel::press(std::size_t index) {
  if (index < buttons_.size() && buttons_[index].pressed) buttons_[index].pressed();
}

void Panel::lay_out() {
  // The text's height at the panel's width, broken into lines as the
  // static control breaks it.
  HDC dc = GetDC(window_);
  HGDIOBJ old = SelectObject(dc, look_.text_font);
  RECT r{0, 0, width_ - 2 * MARGIN, 0};
  DrawTextW(dc, text_.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  const int text_height = std::max<int>(r.bottom - r.top, 30);
  const int buttons_height = buttons_.empty() ? 0 : BUTTON_HEIGHT + MARGIN;
  const int height = MARGIN + text_height + MARGIN + buttons_height;
  const int x = area_.x + (area_.width - width_) / 2;
  const int y = area_.height > 0 ? area_.y + (area_.height - height) / 2 : area_.y + MARGIN;
  MoveWindow(window_, x, y, width_, height, TRUE);
  MoveWindow(label_, MARGIN, MARGIN, width_ - 2 * MARGIN, text_height, TRUE);
  const int count = static_cast<int>(button_windows_.size());
  const int row = count * BUTTON_WIDTH + (count - 1) * BUTTON_GAP;
  for (int i = 0; i < count; ++i) {
    MoveWindow(button_windows_[static_cast<std::size_t>(i)], (width_ - row) / 2 + i * (BUTTON_WIDTH + BUTTON_GAP),
               height - MARGIN - BUTTON_HEIGHT, BUTTON_WIDTH, BUTTON_HEIGHT, TRUE);
  }
}

void Panel::set_text(const std::string& text) {
  text_ = shown_text(text);
  SetWindowTextW(label_, text_.c_str());
  lay_out();
}

void Panel::raise() { topmost(window_); }

LockCovers::LockCovers(Look& look, const std::vector<MonitorArea>& monitors, const std::string& text)
    : look_(look), text_(shown_text(text)), before_(GetForegroundWindow()) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const MonitorArea& m : monitors) {
    HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, LOCK_CLASS, L"Deskmora lock", WS_POPUP, m.x, m.y,
                                 m.width, m.height, nullptr, nullptr, instance, nullptr);
    if (cover == nullptr) continue;
    SetWindowLongPtrW(cover, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(cover, SW_SHOW);
    covers_.push_back(cover);
  }
  if (covers_.empty()) {
    throw std::runtime_error("CreateWindowExW: " + deskmora::system_error_text(static_cast<int>(GetLastError())));
  }
  // The keyboard leaves the student's window; the hook swallows what
  // would still reach it.
  SetForegroundWindow(covers_.front());
  raise();
}

LockCovers::~LockCovers() {
  for (HWND c : covers_) {
    SetWindowLongPtrW(c, GWLP_USERDATA, 0);
    DestroyWindow(c);
  }
  // The student goes on where they were, their window's keyboard focus
  // with it.
  if (before_ != nullptr && IsWindow(before_)) SetForegroundWindow(before_);
}

void LockCovers::set_text(const std::string& text) {
  text_ = shown_text(text);
  for (HWND c : covers_) InvalidateRect(c, nullptr, TRUE);
}

void LockCovers::raise() {
  for (HWND c : covers_) topmost(c);
}

void LockCovers::paint(HWND__* cover) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(cover, &ps);
  RECT r;
  GetClientRect(cover, &r);
  FillRect(dc, &r, look_.lock_brush);
  HGDIOBJ old = SelectObject(dc, look_.large_font);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  RECT measured = r;
  InflateRect(&measured, -80, 0);
  DrawTextW(dc, text_.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  const int height = measured.bottom - measured.top;
  RECT shown{r.left + 80, r.top + (r.bottom - r.top - height) / 2, r.right - 80, 0};
  shown.bottom = shown.top + height;
  DrawTextW(dc, text_.c_str(), -1, &shown, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  SelectObject(dc, old);
  EndPaint(cover, &ps);
}

}  // namespace agent::windows
