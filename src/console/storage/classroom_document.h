// The classroom document as read from classroom.json's bytes, apart from the
// file: what the store loads, and what the fuzz target feeds.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "lan_protocol/json_reader.h"
#include "lan_protocol/json_value.h"

namespace deskmora {

// The largest classroom.json the store reads, and so the largest it writes:
// a save that would need more fails and keeps the file it has, since a file
// written beyond what the next start can read would count as damaged there
// and take every layout and attendance list with it. This is the JSON
// reader's own limit; a lab at the bounds on devices is far below it (a
// 60-date, 1,000-device document is a few MB).
inline constexpr std::size_t CLASSROOM_MAX_BYTES = lan_protocol::kMaxJsonBytes;
static_assert(CLASSROOM_MAX_BYTES <= lan_protocol::kMaxJsonBytes, "the store must read what it writes");

// The three sections, in the order a new document has them.
inline constexpr const char* CLASSROOM_SECTIONS[] = {"layouts", "devices", "attendance"};

// Adds each of layouts, devices and attendance that is missing as an empty
// object at the end, and replaces one that is not an object with an empty
// object in its place.
void add_classroom_sections(lan_protocol::Object& document);

// The document `bytes` hold, its sections made objects; nothing when they
// are more than CLASSROOM_MAX_BYTES, not UTF-8, not JSON or not an object.
std::optional<lan_protocol::Object> read_classroom_document(std::string_view bytes);

}  // namespace deskmora
