#include "agent/windows/dxgi_frame_source.h"

#include "console/platform/windows_headers.h"
#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "agent/steady_clock.h"
#include "agent/windows/gdi_frame_source.h"
#include "agent/windows/turned_frame.h"
#include "console/platform/system_error_text.h"

namespace agent::windows {

using Microsoft::WRL::ComPtr;

namespace {

// A new duplication's first frame comes as soon as it is made; a static
// screen sends nothing after that, so later grabs don't wait at all and
// give the kept frame again.
constexpr UINT FIRST_FRAME_MS = 500;

std::string failure_text(const char* call, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(call) + ": " + code + " " + deskmora::system_error_text(static_cast<int>(hr));
}

// What the failure means for the choice of source: the duplication or its
// device gone (a desktop switch, a mode change, a driver update) wants a
// new source; a system without duplication (Wine's DuplicateOutput, no
// IDXGIOutput1 before Windows 8) is not asked again. DXGI_ERROR_UNSUPPORTED
// is not taken as for good: a remote session or a video mode can give it,
// and both change.
[[noreturn]] void fail(const char* call, HRESULT hr) {
  const std::string text = failure_text(call, hr);
  if (hr == DXGI_ERROR_ACCESS_LOST || hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) {
    throw CaptureLost(text);
  }
  if (hr == E_NOTIMPL || hr == E_NOINTERFACE) throw CaptureUnavailable(text);
  throw std::runtime_error(text);
}

int quarter_turns_of(DXGI_MODE_ROTATION rotation) {
  // The desktop image comes in the panel's own orientation; turning it
  // clockwise by the output's rotation gives what the student sees.
  switch (rotation) {
    case DXGI_MODE_ROTATION_ROTATE90: return 1;
    case DXGI_MODE_ROTATION_ROTATE180: return 2;
    case DXGI_MODE_ROTATION_ROTATE270: return 3;
    default: return 0;
  }
}

}  // namespace

struct DxgiFrameSource::Output {
  HMONITOR monitor = nullptr;
  RECT desktop{};
  ComPtr<IDXGIOutput1> output;
  ComPtr<ID3D11Device> device;  // the adapter's, shared by its outputs
  ComPtr<ID3D11DeviceContext> context;
  ComPtr<IDXGIOutputDuplication> duplication;  // made at the first grab
  int quarter_turns = 0;
  ComPtr<ID3D11Texture2D> staging;
  UINT staging_width = 0, staging_height = 0;
  std::vector<std::uint8_t> pixels;
  BgrxFrame frame{};  // the last frame, in `pixels`; none yet while pixels is null
};

DxgiFrameSource::DxgiFrameSource() {
  ComPtr<IDXGIFactory1> factory;
  HRESULT hr = CreateDXGIFactory1(IID_PPV_ARGS(&factory));
  if (FAILED(hr)) throw CaptureUnavailable(failure_text("CreateDXGIFactory1", hr));
  ComPtr<IDXGIAdapter1> adapter;
  for (UINT a = 0; SUCCEEDED(factory->EnumAdapters1(a, adapter.ReleaseAndGetAddressOf())); ++a) {
    std::vector<std::unique_ptr<Output>> found;
    ComPtr<IDXGIOutput> output;
    for (UINT o = 0; SUCCEEDED(adapter->EnumOutputs(o, output.ReleaseAndGetAddressOf())); ++o) {
      DXGI_OUTPUT_DESC desc{};
      if (FAILED(output->GetDesc(&desc)) || !desc.AttachedToDesktop) continue;
      auto each = std::make_unique<Output>();
      hr = output.As(&each->output);
      if (FAILED(hr)) fail("IDXGIOutput1", hr);
      each->monitor = desc.Monitor;
      each->desktop = desc.DesktopCoordinates;
      found.push_back(std::move(each));
    }
    if (found.empty()) continue;
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    hr = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                           &device, nullptr, &context);
    if (FAILED(hr)) fail("D3D11CreateDevice", hr);
    for (std::unique_ptr<Output>& each : found) {
      each->device = device;
      each->context = context;
      outputs_.push_back(std::move(each));
    }
  }
  if (outputs_.empty()) throw CaptureUnavailable("DXGI: no output on the desktop");
}

DxgiFrameSource::~DxgiFrameSource() = default;

std::vector<MonitorArea> DxgiFrameSource::monitors() {
  std::vector<MonitorArea> list;
  for (const std::unique_ptr<Output>& o : outputs_) {
    const RECT& r = o->desktop;
    // The primary monitor is the one at the virtual screen's origin.
    list.push_back(MonitorArea{r.left, r.top, r.right - r.left, r.bottom - r.top, r.left == 0 && r.top == 0});
  }
  order_monitors(list);
  return list;
}

namespace {

// Every acquired frame is released, whatever happens while it is read: the
// next AcquireNextFrame fails while one is held.
struct HeldFrame {
  IDXGIOutputDuplication* duplication;
  ~HeldFrame() { duplication->ReleaseFrame(); }
};

struct MappedTexture {
  ID3D11DeviceContext* context;
  ID3D11Texture2D* texture;
  ~MappedTexture() { context->Unmap(texture, 0); }
};

}  // namespace

BgrxFrame DxgiFrameSource::grab(const MonitorArea& area) {
  const RECT wanted{area.x, area.y, area.x + area.width, area.y + area.height};
  // By monitor handle: the same monitor whether its rectangle is in this
  // process's coordinates or the output's own.
  const HMONITOR monitor = MonitorFromRect(&wanted, MONITOR_DEFAULTTONULL);
  Output* o = nullptr;
  for (const std::unique_ptr<Output>& each : outputs_) {
    if ((monitor != nullptr && each->monitor == monitor) || EqualRect(&each->desktop, &wanted)) {
      o = each.get();
      break;
    }
  }
  // A monitor plugged in since the outputs were listed: a new source lists
  // them again.
  if (o == nullptr) {
    throw CaptureLost("DXGI: no output shows the monitor at " + std::to_string(area.x) + "," +
                      std::to_string(area.y));
  }
  if (!o->duplication) {
    const HRESULT hr = o->output->DuplicateOutput(o->device.Get(), o->duplication.ReleaseAndGetAddressOf());
    if (FAILED(hr)) fail("DuplicateOutput", hr);
    DXGI_OUTDUPL_DESC desc{};
    o->duplication->GetDesc(&desc);
    o->quarter_turns = quarter_turns_of(desc.Rotation);
    o->frame = BgrxFrame{};
  }
  const bool kept = o->frame.pixels != nullptr;
  DXGI_OUTDUPL_FRAME_INFO info{};
  ComPtr<IDXGIResource> resource;
  HRESULT hr = o->duplication->AcquireNextFrame(kept ? 0 : FIRST_FRAME_MS, &info, &resource);
  if (hr == DXGI_ERROR_WAIT_TIMEOUT) {
    // Nothing new on the screen: the last frame is still what it shows.
    if (kept) return o->frame;
    throw std::runtime_error("AcquireNextFrame: no first frame within " + std::to_string(FIRST_FRAME_MS) + " ms");
  }
  if (FAILED(hr)) {
    o->duplication.Reset();
    fail("AcquireNextFrame", hr);
  }
  const HeldFrame held{o->duplication.Get()};
  // Only the pointer moved (it is not in the desktop image anyway).
  if (kept && info.LastPresentTime.QuadPart == 0) return o->frame;

  ComPtr<ID3D11Texture2D> image;
  hr = resource.As(&image);
  if (FAILED(hr)) fail("IDXGIResource as ID3D11Texture2D", hr);
  D3D11_TEXTURE2D_DESC desc{};
  image->GetDesc(&desc);
  if (desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM) throw std::runtime_error("DXGI: the desktop image is not BGRA");
  if (!o->staging || o->staging_width != desc.Width || o->staging_height != desc.Height) {
    D3D11_TEXTURE2D_DESC staging{};
    staging.Width = desc.Width;
    staging.Height = desc.Height;
    staging.MipLevels = 1;
    staging.ArraySize = 1;
    staging.Format = desc.Format;
    staging.SampleDesc.Count = 1;
    staging.Usage = D3D11_USAGE_STAGING;
    staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    hr = o->device->CreateTexture2D(&staging, nullptr, o->staging.ReleaseAndGetAddressOf());
    if (FAILED(hr)) fail("CreateTexture2D", hr);
    o->staging_width = desc.Width;
    o->staging_height = desc.Height;
  }
  o->context->CopyResource(o->staging.Get(), image.Get());
  D3D11_MAPPED_SUBRESOURCE mapped{};
  hr = o->context->Map(o->staging.Get(), 0, D3D11_MAP_READ, 0, &mapped);
  if (FAILED(hr)) fail("ID3D11DeviceContext::Map", hr);
  const MappedTexture unmap{o->context.Get(), o->staging.Get()};
  const BgrxFrame rows{static_cast<const std::uint8_t*>(mapped.pData), static_cast<int>(desc.Width),
                       static_cast<int>(desc.Height), static_cast<int>(mapped.RowPitch)};
  o->frame = BgrxFrame{};
  o->frame = turn_clockwise(rows, o->quarter_turns, o->pixels);
  return o->frame;
}

std::unique_ptr<FallbackFrameSource> desktop_frame_source() {
  return std::make_unique<FallbackFrameSource>(
      [] { return std::make_unique<DxgiFrameSource>(); }, std::make_unique<GdiFrameSource>(), steady_seconds,
      [](FallbackFrameSource::Served now, const std::string& why) {
        if (now == FallbackFrameSource::Served::preferred) {
          std::fprintf(stderr, "deskmora-agent: screens through DXGI duplication\n");
        } else {
          std::fprintf(stderr, "deskmora-agent: screens through GDI (%s)\n", why.c_str());
        }
      });
}

}  // namespace agent::windows
