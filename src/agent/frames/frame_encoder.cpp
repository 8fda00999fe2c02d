#include "agent/frames/frame_encoder.h"

#include <turbojpeg.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace agent {

FrameEncoder::FrameEncoder() : jpeg_(tjInitCompress()) {
  if (jpeg_ == nullptr) throw std::runtime_error("tjInitCompress failed");
}

FrameEncoder::~FrameEncoder() {
  sws_freeContext(halver_);
  sws_freeContext(scaler_);
  tjDestroy(static_cast<tjhandle>(jpeg_));
}

void FrameEncoder::Planes::resize(int width, int height) {
  const int chroma_width = (width + 1) / 2, chroma_height = (height + 1) / 2;
  const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::size_t chroma = static_cast<std::size_t>(chroma_width) * static_cast<std::size_t>(chroma_height);
  bytes.resize(luma + 2 * chroma);
  planes[0] = bytes.data();
  planes[1] = bytes.data() + luma;
  planes[2] = bytes.data() + luma + chroma;
  strides[0] = width;
  strides[1] = strides[2] = chroma_width;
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
  // First into 4:2:0 planes with TurboJPEG's own SIMD colour conversion
  // (JFIF's full-range BT.601, what the JPEG carries anyway), then halved by
  // a box filter when the picture shrinks to half or less (a 2 x 2 average
  // loses nothing Lanczos would keep at the final size), then Lanczos on
  // those planes: the filter reads 1.5 bytes a pixel instead of BGRX's 4,
  // and a quarter of the pixels after the halving. TurboJPEG then only
  // compresses the planes. On a 1920 x 1080 desktop the conversion takes
  // 0.7 ms where libswscale's BGR0 to 4:2:0 took 3.9 (it has no fast path
  // for 32-bit input), and Lanczos on BGRX with TurboJPEG's conversion of
  // the small picture 12.7 and 25.1 ms for 640 px q50 and 1600 px q65
  // (libswscale's packed RGB scaler is slow): the whole encode is 1.9 and
  // 3.7 ms, against 4.7 and 7.1 before (bench_agent_capture).
  Planes& full = full_;
  full.resize(frame.width, frame.height);
  if (tjEncodeYUVPlanes(static_cast<tjhandle>(jpeg_), frame.pixels, frame.width, frame.stride, frame.height,
                        TJPF_BGRX, full.planes, full.strides, TJSAMP_420, 0) != 0) {
    throw std::runtime_error(std::string("tjEncodeYUVPlanes: ") + tjGetErrorStr2(static_cast<tjhandle>(jpeg_)));
  }
  const int* table = sws_getCoefficients(SWS_CS_ITU601);
  Planes* shown = &full;
  int shown_width = frame.width, shown_height = frame.height;
  if (out_width * 2 <= frame.width && frame.height >= 4) {
    const int half_width = frame.width / 2, half_height = frame.height / 2;
    halver_ = sws_getCachedContext(halver_, frame.width, frame.height, AV_PIX_FMT_YUV420P, half_width, half_height,
                                   AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr);
    if (halver_ == nullptr) throw std::runtime_error("sws_getCachedContext failed");
    sws_setColorspaceDetails(halver_, table, 1, table, 1, 0, 1 << 16, 1 << 16);
    half_.resize(half_width, half_height);
    sws_scale(halver_, full.planes, full.strides, 0, frame.height, half_.planes, half_.strides);
    shown = &half_;
    shown_width = half_width;
    shown_height = half_height;
  }
  if (out_width != shown_width || out_height != shown_height) {
    scaler_ = sws_getCachedContext(scaler_, shown_width, shown_height, AV_PIX_FMT_YUV420P, out_width, out_height,
                                   AV_PIX_FMT_YUV420P, SWS_LANCZOS, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) throw std::runtime_error("sws_getCachedContext failed");
    sws_setColorspaceDetails(scaler_, table, 1, table, 1, 0, 1 << 16, 1 << 16);
    scaled_.resize(out_width, out_height);
    sws_scale(scaler_, shown->planes, shown->strides, 0, shown_height, scaled_.planes, scaled_.strides);
    shown = &scaled_;
  }
  const int* strides = shown->strides;
  const unsigned char* const_planes[] = {shown->planes[0], shown->planes[1], shown->planes[2]};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (tjCompressFromYUVPlanes(static_cast<tjhandle>(jpeg_), const_planes, out_width, strides, out_height, TJSAMP_420,
                              &out, &size, std::clamp(quality, 1, 100), TJFLAG_FASTDCT) != 0) {
    std::string reason = tjGetErrorStr2(static_cast<tjhandle>(jpeg_));
    tjFree(out);
    throw std::runtime_error("tjCompressFromYUVPlanes: " + reason);
  }
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  return jpeg;
}

}  // namespace agent
