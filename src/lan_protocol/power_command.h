// The two power commands a teacher may send a student computer, and their
// words on the wire ({"command":"restart"}, {"command":"shutdown"}).
#pragma once

#include <optional>
#include <string_view>

namespace lan_protocol {

enum class PowerCommand {
  restart,
  shutdown,
};

// "restart" or "shutdown".
std::string_view power_command_name(PowerCommand command);

// The command `name` spells exactly (lower case), or nothing.
std::optional<PowerCommand> parse_power_command(std::string_view name);

}  // namespace lan_protocol
