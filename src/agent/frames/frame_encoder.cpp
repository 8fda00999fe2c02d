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
  sws_freeContext(converter_);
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
  // First into 4:2:0 planes, halved by a box filter when the picture
  // shrinks to half or less (a 2 x 2 average loses nothing Lanczos would
  // keep at the final size), then Lanczos on those planes: the filter reads
  // 1.5 bytes a pixel instead of BGRX's 4, and a quarter of the pixels
  // after the halving. TurboJPEG only compresses the planes. On a 1920 x
  // 1080 desktop this takes 4.9 ms for 640 px q50 and 7.7 ms for 1600 px
  // q65, against 13.0 and 25.8 ms for Lanczos on BGRX with TurboJPEG's own
  // colour conversion (bench_agent_capture).
  const bool halve = out_width * 2 <= frame.width;
  const int first_width = halve ? frame.width / 2 : frame.width;
  const int first_height = halve ? frame.height / 2 : frame.height;
  const int* table = sws_getCoefficients(SWS_CS_ITU601);
  converter_ = sws_getCachedContext(converter_, frame.width, frame.height, AV_PIX_FMT_BGR0, first_width,
                                    first_height, AV_PIX_FMT_YUV420P, halve ? SWS_AREA : SWS_POINT, nullptr, nullptr,
                                    nullptr);
  if (converter_ == nullptr) throw std::runtime_error("sws_getCachedContext failed");
  sws_setColorspaceDetails(converter_, table, 1, table, 1, 0, 1 << 16, 1 << 16);
  Planes& full = full_;
  full.resize(first_width, first_height);
  const std::uint8_t* in_planes[] = {frame.pixels};
  const int in_strides[] = {frame.stride};
  sws_scale(converter_, in_planes, in_strides, 0, frame.height, full.planes, full.strides);
  Planes* shown = &full;
  if (out_width != first_width || out_height != first_height) {
    scaler_ = sws_getCachedContext(scaler_, first_width, first_height, AV_PIX_FMT_YUV420P, out_width, out_height,
                                   AV_PIX_FMT_YUV420P, SWS_LANCZOS, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) throw std::runtime_error("sws_getCachedContext failed");
    sws_setColorspaceDetails(scaler_, table, 1, table, 1, 0, 1 << 16, 1 << 16);
    scaled_.resize(out_width, out_height);
    sws_scale(scaler_, full.planes, full.strides, 0, first_height, scaled_.planes, scaled_.strides);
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
