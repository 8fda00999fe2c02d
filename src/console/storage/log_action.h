// What a line of the activity log records, and its word in the file.
#pragma once

#include <optional>
#include <string_view>

#include "lan_protocol/power_command.h"

namespace deskmora {

enum class LogAction {
  message,
  lock,
  unlock,
  restart,
  shutdown,
  remote_request,  // the teacher asked a student for control
  remote_control,  // a remote control session began or ended
};

// "message", "lock", "unlock", "restart", "shutdown", "remote_request" or
// "remote_control".
std::string_view log_action_name(LogAction action);

// The action a word of the file names, or nothing (a line that another
// version of the console wrote).
std::optional<LogAction> parse_log_action(std::string_view name);

// The action a power command is logged as.
LogAction power_log_action(lan_protocol::PowerCommand command);

}  // namespace deskmora
