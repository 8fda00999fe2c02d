#include "console/storage/log_action.h"

namespace deskmora {

namespace {

struct ActionName {
  LogAction action;
  std::string_view name;
};

constexpr ActionName NAMES[] = {
    {LogAction::message, "message"},   {LogAction::lock, "lock"},
    {LogAction::unlock, "unlock"},     {LogAction::restart, "restart"},
    {LogAction::shutdown, "shutdown"}, {LogAction::remote_request, "remote_request"},
    {LogAction::remote_control, "remote_control"},
};

}  // namespace

std::string_view log_action_name(LogAction action) {
  for (const ActionName& entry : NAMES) {
    if (entry.action == action) return entry.name;
  }
  return {};
}

std::optional<LogAction> parse_log_action(std::string_view name) {
  for (const ActionName& entry : NAMES) {
    if (entry.name == name) return entry.action;
  }
  return std::nullopt;
}

LogAction power_log_action(lan_protocol::PowerCommand command) {
  return command == lan_protocol::PowerCommand::restart ? LogAction::restart : LogAction::shutdown;
}

}  // namespace deskmora
