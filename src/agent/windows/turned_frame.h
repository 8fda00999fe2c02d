// A frame turned by quarter turns clockwise: duplication hands a rotated
// monitor's desktop over as the panel scans it out, and the console must
// see it as the student does. Plain C++, so it is tested anywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "agent/frames/frame_encoder.h"

namespace agent::windows {

// `frame` turned `quarter_turns` (taken modulo 4) times clockwise into
// `into` (tight BGRX rows, resized as needed), which the result points at.
// One turn of a W x H frame gives an H x W one whose top-right pixel was
// the frame's top-left.
BgrxFrame turn_clockwise(const BgrxFrame& frame, int quarter_turns, std::vector<std::uint8_t>& into);

}  // namespace agent::windows
