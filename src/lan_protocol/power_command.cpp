#include "lan_protocol/power_command.h"

namespace lan_protocol {

std::string_view power_command_name(PowerCommand command) {
  return command == PowerCommand::restart ? "restart" : "shutdown";
}

std::optional<PowerCommand> parse_power_command(std::string_view name) {
  if (name == "restart") return PowerCommand::restart;
  if (name == "shutdown") return PowerCommand::shutdown;
  return std::nullopt;
}

}  // namespace lan_protocol
