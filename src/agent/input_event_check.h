// Which remote-control input events the agent carries out: the five actions
// of the console's live view, each with its members in range.
#pragma once

#include "lan_protocol/json_value.h"

namespace agent {

// True for {"action":"move","x":0..1,"y":0..1}, "mouse" with a button left,
// middle or right and a state down or up, "wheel" with an integer delta,
// "text" with exactly one character, and "key" with a non-empty keysym name
// and a state.
bool valid_input_event(const lan_protocol::Object& event);

}  // namespace agent
