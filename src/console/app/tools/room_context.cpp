#include "console/app/tools/room_context.h"

#include "console/storage/classroom_store.h"

namespace deskmora {

std::optional<RoomContext> room_context(const ClassroomModel& classroom) {
  const std::vector<DeviceRecord> targets = classroom.target_devices();
  if (targets.empty()) return std::nullopt;
  const DeviceRecord& first = targets.front();
  return RoomContext{first.school_name, first.room_name, ClassroomStore::room_key(first.school_name, first.room_name)};
}

}  // namespace deskmora
