// Which room the classroom tools show: the room of the first computer the
// teacher's commands would go to. The seating map needs one; attendance
// falls back to every room without it.
#pragma once

#include <optional>
#include <string>

#include "console/app/classroom/classroom_model.h"

namespace deskmora {

struct RoomContext {
  std::string school_name;
  std::string room_name;
  std::string room_key;  // ClassroomStore::room_key of the two

  friend bool operator==(const RoomContext&, const RoomContext&) = default;
};

// The first of target_devices(): the selected fresh computers when a selected
// one is still in the table, else the fresh computers in table order. Nothing
// when there is none, even when other computers are fresh: a stale selection
// names no room. Selected computers in several rooms give the first one's.
std::optional<RoomContext> room_context(const ClassroomModel& classroom);

}  // namespace deskmora
