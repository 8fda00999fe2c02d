// Pictures as agents send them, good and bad, for the one rule of what a
// card accepts: bytes count when the whole picture decodes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "test_pictures.h"

namespace deskmora::testing {

struct AcceptanceCase {
  const char* name;
  std::string bytes;
  bool accepted;
};

inline void PrintTo(const AcceptanceCase& row, std::ostream* out) { *out << row.name; }

inline std::vector<AcceptanceCase> acceptance_cases() {
  const std::string good = encode_jpeg(desktop(640, 360), 50);
  const std::string body = good.substr(0, good.size() - 2);  // without the end marker
  std::string flipped = good;
  // A run of 0xff bytes in the middle of the scan: markers where data
  // should be.
  for (std::size_t i = good.size() / 2; i < good.size() / 2 + 24; ++i) flipped[i] = '\xff';
  return {
      {"whole", good, true},
      // Bytes after the end marker are never read.
      {"trailing_100_bytes", good + std::string(100, '\x5a'), true},
      // "2 extraneous bytes before marker 0xd9": every pixel is there.
      {"two_stray_bytes_before_the_end", body + std::string("\x12\x34", 2) + "\xff\xd9", true},
      {"truncated", good.substr(0, good.size() / 2), false},
      // Cut short, with an end marker to look complete.
      {"truncated_with_an_end_marker", good.substr(0, good.size() / 2) + "\xff\xd9", false},
      {"corrupt_scan_data", flipped, false},
      {"header_only", good.substr(0, 600), false},
  };
}

}  // namespace deskmora::testing
