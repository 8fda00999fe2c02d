// The fixed ports tests listen on.
//
// They lie below every system's range of ephemeral ports (Linux
// 32768-60999, Windows 49152-65535). A port inside it can be held for a
// moment as the local end of some client socket of a test running beside,
// and a listener on 0.0.0.0 then fails to bind; below it, only listeners
// take ports, and each test's are its own.
#pragma once

#include <stdexcept>

namespace deskmora::testing {

// Port `n` of the tests' block, 27000 + n.
constexpr int test_port(int n) {
  return n >= 0 && n < 5000 ? 27000 + n : throw std::out_of_range("a test port lies in 27000-31999");
}

}  // namespace deskmora::testing
