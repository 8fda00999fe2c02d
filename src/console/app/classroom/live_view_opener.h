// The seam through which a window opens a live view of one computer (a
// card's button, the seating map's).
#pragma once

#include "console/model/device_record.h"

namespace deskmora {

class LiveViewOpener {
 public:
  virtual ~LiveViewOpener() = default;
  // A new live view of the snapshot `device`; nothing once the console is
  // closing.
  virtual void open(const DeviceRecord& device) = 0;
};

}  // namespace deskmora
