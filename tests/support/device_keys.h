// How a failing expectation prints device keys and identities (as their
// text, quoted).
#pragma once

#include <ostream>

#include "console/model/device_key.h"

namespace deskmora {

// GoogleTest's printing and messages find this through the type's namespace.
template <class Tag>
std::ostream& operator<<(std::ostream& out, const DeviceName<Tag>& name) {
  return out << '"' << name.text() << '"';
}

}  // namespace deskmora
