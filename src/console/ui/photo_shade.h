// Dimming a picture toward a background colour, and reading back what a Tk
// photo shows, so that a dimmed picture can be shown bright again.
#pragma once

#include <optional>

#include "console/ui/imaging.h"
#include "console/ui/interp.h"
#include "console/ui/photo.h"
#include "console/ui/picture.h"

namespace deskmora::ui {

// `picture` with every channel moved toward `toward`, keeping
// `keep_percent` (0 to 100) of its own value: out = toward + (in - toward)
// * keep / 100, rounded to the nearest step.
Picture dimmed(const Picture& picture, Rgb toward, int keep_percent);

// The pixels `photo` shows now (alpha dropped), or nothing for an empty or
// unknown photo. UI thread only.
std::optional<Picture> photo_picture(Interp& interp, const Photo& photo);

}  // namespace deskmora::ui
