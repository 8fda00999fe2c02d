// The screen the system service sends while nobody is logged in: a dark
// picture of a monitor with an empty seat, unlike any desktop, so the teacher
// sees at a glance which computers wait at their greeter.
#pragma once

#include <string>

namespace agent::x11 {

// The picture at `width` pixels wide (16:9) as a JPEG at `quality`; the same
// bytes for the same two. Thread-safe. Throws std::runtime_error naming the
// failing call.
std::string no_session_picture(int width, int quality);

}  // namespace agent::x11
