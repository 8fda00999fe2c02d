#include "agent/x11/frame_encoder.h"

#include <turbojpeg.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace agent::x11 {

FrameEncoder::FrameEncoder() : jpeg_(tjInitCompress()) {
  if (jpeg_ == nullptr) throw std::runtime_error("tjInitCompress failed");
}

FrameEncoder::~FrameEncoder() {
  sws_freeContext(scaler_);
  tjDestroy(static_cast<tjhandle>(jpeg_));
}

void FrameEncoder::scaled_size(int width, int height, int wanted, int& out_width, int& out_height) {
  out_width = std::clamp(wanted, 1, std::max(1, width));
  // Even heights keep 4:2:0 chroma rows whole; at least 2 rows.
  const double exact = static_cast<double>(height) * out_width / std::max(1, width);
  out_height = std::max(2, static_cast<int>(std::lround(exact / 2)) * 2);
}

std::string FrameEncoder::encode(const BgrxFrame& frame, int width, int quality) {
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) throw std::runtime_error("encode: empty frame");
  int out_width = 0, out_height = 0;
  scaled_size(frame.width, frame.height, width, out_width, out_height);
  const std::uint8_t* source = frame.pixels;
  int source_stride = frame.stride;
  if (out_width != frame.width || out_height != frame.height) {
    // Lanczos as the console scales its pictures; BGR0 to BGR0 has no chroma
    // to subsample, so only the rounding flag matters beside it.
    scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, AV_PIX_FMT_BGR0, out_width, out_height,
                                   AV_PIX_FMT_BGR0, SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) throw std::runtime_error("sws_getCachedContext failed");
    const int stride = out_width * 4;
    scaled_.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(out_height));
    const std::uint8_t* in_planes[] = {frame.pixels};
    const int in_strides[] = {frame.stride};
    std::uint8_t* out_planes[] = {scaled_.data()};
    const int out_strides[] = {stride};
    sws_scale(scaler_, in_planes, in_strides, 0, frame.height, out_planes, out_strides);
    source = scaled_.data();
    source_stride = stride;
  }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompress2(static_cast<tjhandle>(jpeg_), source, out_width, source_stride, out_height, TJPF_BGRX, &out, &size,
                  TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_FASTDCT) != 0) {
    std::string reason = tjGetErrorStr2(static_cast<tjhandle>(jpeg_));
    tjFree(out);
    throw std::runtime_error("tjCompress2: " + reason);
  }
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  return jpeg;
}

}  // namespace agent::x11
