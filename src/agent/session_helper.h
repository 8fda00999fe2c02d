// The session helper's side of the link to the agent's system service: the
// service's calls carried out on this session's Desktop, each on a thread of
// its own (a consent question holds its thread while the student thinks).
#pragma once

#include "agent/desktop.h"

namespace agent {

// Serves the service on the connected socket `fd` until either side closes
// it (`fd` is then closed); every call it started has ended by the return.
void serve_session(int fd, Desktop& desktop);

}  // namespace agent
