// Reading received JSON text (RFC 8259) by the rules both ends share: strict
// UTF-8, no byte-order mark, NaN/Infinity/-Infinity, integers exact and apart
// from floats, last duplicate key wins. Never throws on bad input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lan_protocol/json_value.h"

namespace lan_protocol {

// Limits beyond which a text counts as unreadable.
inline constexpr std::size_t kMaxJsonBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMaxJsonDepth = 200;

struct JsonReadResult {
  std::optional<Value> value;  // empty when the text is unreadable
  std::string error;           // a short English reason, for tools and tests
  std::size_t error_offset = 0;  // byte offset of the fault

  explicit operator bool() const { return value.has_value(); }
};

// Reads one JSON value (of any kind) from `text`; only white space (space,
// tab, LF, CR) may follow it.
JsonReadResult read_json(std::string_view text);

// Convenience: the value when it is an object, else nothing.
std::optional<Object> read_json_object(std::string_view text);

}  // namespace lan_protocol
