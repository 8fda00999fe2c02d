#include "console/app/main_window/batch_commands.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/app/main_window/classroom_commands.h"
#include "console/network/agent_client.h"
#include "console/ui/dialogs.h"
#include "console/ui/theme.h"

namespace deskmora {

namespace {

void message(ClassroomCommands& commands) {
  std::optional<std::vector<DeviceRecord>> targets = commands.targets_or_warn("ส่งข้อความ");
  if (!targets) return;
  const std::optional<std::string> answer =
      ui::ask_text(commands.window(), "ส่งข้อความถึงนักเรียน",
                   "กรอกข้อความที่จะส่งไปยัง " + std::to_string(targets->size()) + " เครื่อง");
  if (!answer || commands.closing()) return;
  const std::string text = message_text(*answer);
  if (text.empty()) return;
  ClassroomNetwork& network = commands.network();
  commands.send(LogAction::message, "ส่งข้อความ", std::move(*targets),
                [&network, text](const DeviceRecord& device, const std::string& hash) {
                  return network.send_message(device, hash, text);
                });
}

void lock(ClassroomCommands& commands) {
  std::optional<std::vector<DeviceRecord>> targets = commands.targets_or_warn("ล็อกหน้าจอ");
  if (!targets) return;
  ui::TextPromptOptions prefilled;
  prefilled.initial_text = LOCK_PROMPT_TEXT;
  const std::optional<std::string> answer = ui::ask_text(
      commands.window(), "ล็อกหน้าจอ", "ข้อความบนหน้าจอนักเรียน (จะปลดล็อกอัตโนมัติภายใน 5 นาที)", prefilled);
  if (!answer || commands.closing()) return;
  if (!ui::ask_yes_no(commands.window(), "ยืนยันล็อกหน้าจอ",
                      "ต้องการล็อกหน้าจอ " + std::to_string(targets->size()) +
                          " เครื่องเป็นเวลาไม่เกิน 5 นาทีหรือไม่?") ||
      commands.closing()) {
    return;
  }
  // Exactly as typed: the client trims and cuts it.
  const std::string text = answer->empty() ? std::string(DEFAULT_LOCK_TEXT) : *answer;
  ClassroomNetwork& network = commands.network();
  commands.send(LogAction::lock, "ล็อกหน้าจอ", std::move(*targets),
                [&network, text](const DeviceRecord& device, const std::string& hash) {
                  return network.send_screen_lock(device, hash, true, text, LOCK_SECONDS);
                });
}

void unlock(ClassroomCommands& commands) {
  std::optional<std::vector<DeviceRecord>> targets = commands.targets_or_warn("ปลดล็อกหน้าจอ");
  if (!targets) return;
  ClassroomNetwork& network = commands.network();
  commands.send(LogAction::unlock, "ปลดล็อกหน้าจอ", std::move(*targets),
                [&network](const DeviceRecord& device, const std::string& hash) {
                  return network.send_screen_lock(device, hash, false, DEFAULT_LOCK_TEXT, LOCK_SECONDS);
                });
}

void power(ClassroomCommands& commands, PowerCommand command) {
  std::optional<std::vector<DeviceRecord>> targets = commands.targets_or_warn("คำสั่งเครื่อง");
  if (!targets) return;
  const std::string label = power_label(command);
  // The words follow where the targets came from, so the question never
  // names a selection while the command goes to the whole room.
  const char* scope = commands.targets_from_selection() ? "เครื่องที่เลือก" : "ทุกเครื่องออนไลน์ในห้อง";
  // Return must not shut a room down: the question defaults to "ไม่ใช่".
  if (!ui::ask_yes_no(commands.window(), "ยืนยัน" + label,
                      "ต้องการ" + label + " " + scope + " จำนวน " + std::to_string(targets->size()) +
                          " เครื่องหรือไม่?\n\n" + POWER_WARNING_TEXT,
                      ui::DefaultAnswer::no) ||
      commands.closing()) {
    return;
  }
  ClassroomNetwork& network = commands.network();
  commands.send(power_log_action(command), label, std::move(*targets),
                [&network, command](const DeviceRecord& device, const std::string& hash) {
                  return network.send_command(device, hash, command);
                });
}

void restart(ClassroomCommands& commands) { power(commands, PowerCommand::restart); }
void shutdown(ClassroomCommands& commands) { power(commands, PowerCommand::shutdown); }

constexpr BatchCommand COMMANDS[] = {
    {"message", "ส่งข้อความ", BLUE, TEXT, message},
    {"lock", "ล็อกจอ", AMBER, DARK_TEXT, lock},
    {"unlock", "ปลดล็อก", GREEN, TEXT, unlock},
    {"restart", "รีสตาร์ต", AMBER, DARK_TEXT, restart},
    {"shutdown", "ปิดเครื่อง", RED, TEXT, shutdown},
};

}  // namespace

std::span<const BatchCommand> batch_commands() { return COMMANDS; }

}  // namespace deskmora
