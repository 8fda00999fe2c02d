// A tiny 5x7 bitmap font for the simulated desktops: printable ASCII only.
// Other characters draw as a hollow box (Thai combining marks as nothing),
// which is enough to see that a message arrived.
#pragma once

#include <cstdint>

namespace agent_sim {

inline constexpr int GLYPH_WIDTH = 5;
inline constexpr int GLYPH_HEIGHT = 7;

// Five column bytes, bit 0 at the top; nullptr outside U+0020..U+007E.
const std::uint8_t* glyph_columns(char32_t c);

// Characters that take no room of their own (Thai vowel and tone marks above
// and below, other combining marks).
bool is_combining(char32_t c);

}  // namespace agent_sim
