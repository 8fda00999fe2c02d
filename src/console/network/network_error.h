// The one error that discovery and the agent client raise: its text is ready
// to be shown to the teacher unchanged (Thai, or the agent's own "message").
#pragma once

#include <stdexcept>

namespace deskmora {

class TeacherNetworkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Misuse of the client (std::invalid_argument); the windows never cause them.
inline constexpr const char* UNSUPPORTED_COMMAND_TEXT = "Unsupported classroom command";
inline constexpr const char* MESSAGE_REQUIRED_TEXT = "Message is required";

}  // namespace deskmora
