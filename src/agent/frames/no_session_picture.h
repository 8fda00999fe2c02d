// The screen the system service sends while nobody is logged in, on Linux
// and Windows alike: a dark picture of a monitor with an empty seat, unlike
// any desktop, so the teacher sees at a glance which computers wait at
// their greeter or log-on screen.
#pragma once

#include <string>

namespace agent {

// The picture at `width` pixels wide (16:9) as a JPEG at `quality`; the same
// bytes for the same two. Thread-safe. Throws std::runtime_error naming the
// failing call.
std::string no_session_picture(int width, int quality);

}  // namespace agent
