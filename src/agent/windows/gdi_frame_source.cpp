#include "agent/windows/gdi_frame_source.h"

#include "console/platform/windows_headers.h"

#include <stdexcept>
#include <string>

#include "console/platform/system_error_text.h"

namespace agent::windows {

namespace {

std::runtime_error failure(const char* call) {
  return std::runtime_error(std::string(call) + ": " +
                            deskmora::system_error_text(static_cast<int>(GetLastError())));
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<MonitorArea>*>(list)->push_back(
        MonitorArea{r.left, r.top, r.right - r.left, r.bottom - r.top, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

}  // namespace

GdiFrameSource::~GdiFrameSource() { release(); }

void GdiFrameSource::release() {
  if (memory_dc_ != nullptr) DeleteDC(static_cast<HDC>(memory_dc_));
  if (bitmap_ != nullptr) DeleteObject(static_cast<HBITMAP>(bitmap_));
  memory_dc_ = bitmap_ = bits_ = nullptr;
  width_ = height_ = 0;
}

std::vector<MonitorArea> GdiFrameSource::monitors() {
  std::vector<MonitorArea> list;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&list));
  order_monitors(list);
  if (list.empty()) {
    list.push_back(MonitorArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), true});
  }
  return list;
}

BgrxFrame GdiFrameSource::grab(const MonitorArea& area) {
  if (area.width <= 0 || area.height <= 0) throw std::runtime_error("grab: an empty monitor");
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) throw failure("GetDC");
  if (area.width != width_ || area.height != height_) {
    release();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = area.width;
    info.bmiHeader.biHeight = -area.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = bitmap != nullptr ? CreateCompatibleDC(screen) : nullptr;
    if (bitmap == nullptr || memory == nullptr) {
      std::runtime_error error = failure(bitmap == nullptr ? "CreateDIBSection" : "CreateCompatibleDC");
      if (bitmap != nullptr) DeleteObject(bitmap);
      ReleaseDC(nullptr, screen);
      throw error;
    }
    SelectObject(memory, bitmap);
    bitmap_ = bitmap;
    memory_dc_ = memory;
    bits_ = bits;
    width_ = area.width;
    height_ = area.height;
  }
  // CAPTUREBLT takes layered windows (the lock, a tooltip) too.
  if (!BitBlt(static_cast<HDC>(memory_dc_), 0, 0, area.width, area.height, screen, area.x, area.y,
              SRCCOPY | CAPTUREBLT)) {
    std::runtime_error error = failure("BitBlt");
    ReleaseDC(nullptr, screen);
    throw error;
  }
  ReleaseDC(nullptr, screen);
  GdiFlush();
  return BgrxFrame{static_cast<const std::uint8_t*>(bits_), area.width, area.height, area.width * 4};
}

}  // namespace agent::windows
