// libFuzzer harness for what a peer's bytes reach first: the JSON reader,
// the three writers of what it read, and payload verification.
//
// Properties checked beyond "no crash, no sanitizer report":
// - whatever reads, the compact ASCII text of it (which every value has)
//   reads back and writes the very same compact ASCII text again;
// - the canonical text, when one exists, reads back to the same canonical
//   text (it is what a receiver verifies);
// - verify_payload of any object answers without throwing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_writer.h"
#include "lan_protocol/payload.h"

namespace {

namespace lp = lan_protocol;

constexpr std::string_view kKey = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

[[noreturn]] void fail(const char* what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "fuzz_lan_protocol: %s\n  first:  %.*s\n  second: %.*s\n", what, static_cast<int>(a.size()),
               a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const lp::JsonReadResult read = lp::read_json(text);
  if (!read) {
    return 0;
  }
  const lp::Value& value = *read.value;

  const std::string ascii = lp::write_compact_ascii(value);
  const lp::JsonReadResult ascii_again = lp::read_json(ascii);
  if (!ascii_again) {
    fail("compact ASCII text does not read back", ascii, ascii_again.error);
  }
  const std::string ascii_twice = lp::write_compact_ascii(*ascii_again.value);
  if (ascii_twice != ascii) {
    fail("compact ASCII text changes on a round trip", ascii, ascii_twice);
  }

  try {
    const std::string compact = lp::write_compact(value);
    const lp::JsonReadResult compact_again = lp::read_json(compact);
    if (!compact_again || lp::write_compact_ascii(*compact_again.value) != ascii) {
      fail("compact text does not read back to the same value", compact, ascii);
    }
    const std::string canonical = lp::write_canonical(value);
    const lp::JsonReadResult canonical_again = lp::read_json(canonical);
    if (!canonical_again || lp::write_canonical(*canonical_again.value) != canonical) {
      fail("canonical text changes on a round trip", canonical, ascii);
    }
  } catch (const lp::JsonEncodingError&) {
    // A lone surrogate has no UTF-8 form; only compact ASCII can carry it.
  }

  if (value.is_object()) {
    // The answer itself is unknowable here; that it comes back without
    // throwing is the point.
    static_cast<void>(lp::verify_payload(value.as_object(), kKey));
    static_cast<void>(lp::verify_payload(value.as_object(), kKey, "device", 1700000000));
  }
  return 0;
}
