// The session helper's side of the link to the agent's system service: the
// service's calls carried out on this session's Desktop, each on a thread of
// its own (a consent question holds its thread while the student thinks).
#pragma once

#include <functional>

#include "agent/desktop.h"
#include "agent/session_channel.h"

namespace agent {

// Serves the service on `channel` until either side ends it (shut_down()
// from another thread ends it here); the channel is shut down, and every
// call it started has ended, by the return. The caller then destroys it.
// `prepare_thread`, when given, runs first on each call's thread (on
// Windows it puts the thread on the session's desktop, where its input
// goes).
void serve_session(SessionChannel& channel, Desktop& desktop, std::function<void()> prepare_thread = {});

}  // namespace agent
