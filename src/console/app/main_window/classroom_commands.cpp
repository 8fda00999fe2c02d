#include "console/app/main_window/classroom_commands.h"

#include <exception>
#include <optional>
#include <utility>

#include "console/app/classroom/background.h"
#include "console/app/classroom/failure_words.h"
#include "console/app/context/activity_log_write.h"
#include "console/ui/dialogs.h"
#include "lan_protocol/text.h"

namespace deskmora {

const char* power_label(const std::string& command) { return command == "shutdown" ? "ปิดเครื่อง" : "รีสตาร์ต"; }

namespace {

constexpr const char* POWER_WARNING_TEXT = "เครื่องนักเรียนจะได้รับข้อความเตือนและดำเนินการใน 15 วินาที";

}  // namespace

ClassroomCommands::ClassroomCommands(ConsoleContext& context, ui::Widget window)
    : context_(context),
      window_(std::move(window)),
      batches_(context.workers, context.events),
      boxes_(context.interp, context.timers) {}

void ClassroomCommands::submit(std::string action, std::string label, std::vector<DeviceRecord> targets,
                               DeviceOperation operation) {
  // The hash in force at this moment, whatever the teacher changes later.
  batches_.submit(std::move(action), std::move(label), std::move(targets), context_.config.access_key_hash,
                  std::move(operation));
}

void ClassroomCommands::message_targets() {
  // Taken once: the prompt and the sending use the same computers, however
  // long the teacher takes to answer.
  std::vector<DeviceRecord> targets = context_.classroom.target_devices();
  if (targets.empty()) {
    ui::show_warning(window_, "ส่งข้อความ", NO_TARGETS_TEXT);
    return;
  }
  const std::optional<std::string> answer =
      ui::ask_text(window_, "ส่งข้อความถึงนักเรียน",
                   "กรอกข้อความที่จะส่งไปยัง " + std::to_string(targets.size()) + " เครื่อง");
  if (!answer || context_.closing) return;
  const std::string message = lan_protocol::first_code_points(lan_protocol::trim(*answer), MESSAGE_MAX_CHARS);
  if (message.empty()) return;
  ClassroomNetwork& network = context_.network;
  submit("message", "ส่งข้อความ", std::move(targets),
         [&network, message](const DeviceRecord& device, const std::string& hash) {
           return network.send_message(device, hash, message);
         });
}

void ClassroomCommands::lock_targets() {
  std::vector<DeviceRecord> targets = context_.classroom.target_devices();
  if (targets.empty()) {
    ui::show_warning(window_, "ล็อกหน้าจอ", NO_TARGETS_TEXT);
    return;
  }
  ui::TextPromptOptions prefilled;
  prefilled.initial_text = LOCK_PROMPT_TEXT;
  const std::optional<std::string> answer =
      ui::ask_text(window_, "ล็อกหน้าจอ", "ข้อความบนหน้าจอนักเรียน (จะปลดล็อกอัตโนมัติภายใน 5 นาที)", prefilled);
  if (!answer || context_.closing) return;
  if (!ui::ask_yes_no(window_, "ยืนยันล็อกหน้าจอ",
                      "ต้องการล็อกหน้าจอ " + std::to_string(targets.size()) + " เครื่องเป็นเวลาไม่เกิน 5 นาทีหรือไม่?") ||
      context_.closing) {
    return;
  }
  // Exactly as typed: the client trims and cuts it.
  const std::string message = answer->empty() ? std::string(DEFAULT_LOCK_TEXT) : *answer;
  ClassroomNetwork& network = context_.network;
  submit("lock", "ล็อกหน้าจอ", std::move(targets),
         [&network, message](const DeviceRecord& device, const std::string& hash) {
           return network.send_screen_lock(device, hash, true, message, LOCK_SECONDS);
         });
}

void ClassroomCommands::unlock_targets() {
  std::vector<DeviceRecord> targets = context_.classroom.target_devices();
  if (targets.empty()) {
    ui::show_warning(window_, "ปลดล็อกหน้าจอ", NO_TARGETS_TEXT);
    return;
  }
  ClassroomNetwork& network = context_.network;
  submit("unlock", "ปลดล็อกหน้าจอ", std::move(targets), [&network](const DeviceRecord& device, const std::string& hash) {
    return network.send_screen_lock(device, hash, false, DEFAULT_LOCK_TEXT, LOCK_SECONDS);
  });
}

void ClassroomCommands::batch_power(const std::string& command) {
  std::vector<DeviceRecord> targets = context_.classroom.target_devices();
  if (targets.empty()) {
    ui::show_warning(window_, "คำสั่งเครื่อง", NO_TARGETS_TEXT);
    return;
  }
  const std::string label = power_label(command);
  // The words follow where the targets came from, so the question never
  // names a selection while the command goes to the whole room.
  const char* scope = context_.classroom.targets_from_selection() ? "เครื่องที่เลือก" : "ทุกเครื่องออนไลน์ในห้อง";
  // Return must not shut a room down: the question defaults to "ไม่ใช่".
  if (!ui::ask_yes_no(window_, "ยืนยัน" + label,
                      "ต้องการ" + label + " " + scope + " จำนวน " + std::to_string(targets.size()) +
                          " เครื่องหรือไม่?\n\n" + POWER_WARNING_TEXT,
                      ui::DefaultAnswer::no) ||
      context_.closing) {
    return;
  }
  ClassroomNetwork& network = context_.network;
  submit(command, label, std::move(targets), [&network, command](const DeviceRecord& device, const std::string& hash) {
    return network.send_command(device, hash, command);
  });
}

void ClassroomCommands::confirm_command(const std::string& device_key, const std::string& command,
                                        const std::string& owner_window) {
  const DeviceEntry* entry = context_.classroom.find(device_key);
  if (entry == nullptr || context_.closing) return;
  const DeviceRecord device = entry->record;
  const std::string label = power_label(command);
  const std::string student_line = device.student_name.empty() ? "" : "\nผู้ใช้: " + device.student_name;
  // Over the window the teacher acted in: under a maximized live view a
  // question of the main window would hold the keyboard unseen.
  ui::Widget owner(context_.interp, owner_window);
  if (!owner.exists()) owner = window_;
  if (!ui::ask_yes_no(owner, "ยืนยัน" + label,
                      "ต้องการ" + label + " " + device.computer_name + " (" + device.address + ") หรือไม่?" +
                          student_line + "\n\n" + POWER_WARNING_TEXT,
                      ui::DefaultAnswer::no) ||
      context_.closing) {
    return;
  }
  ClassroomNetwork& network = context_.network;
  // Every failure reaches the teacher as an error box with its text, also
  // one from below the agent client.
  run_in_background(
      context_.workers, context_.events,
      [&network, device, command, hash = context_.config.access_key_hash, owner_window]() -> UiEvent {
        const CommandOutcome outcome = judge_command_reply(network.send_command(device, hash, command));
        return CommandResultEvent{device.computer_name, command, outcome.ok, outcome.message, owner_window};
      },
      [name = device.computer_name, command, owner_window](std::string error) -> UiEvent {
        return CommandResultEvent{name, command, false, std::move(error), owner_window};
      },
      COMMAND_SENT_TEXT);
}

void ClassroomCommands::show_batch_result(const BatchResultEvent& result) {
  const BatchReport report = report_batch(result.outcome, result.targets.size());
  // An agent's message is cut for the box (the log keeps its own bound);
  // the system's reasons are put in Thai words before they are cut.
  std::string box_text = report.box_text([&](const std::string& line) {
    return ui::box_line(context_.interp, shown_failure_text(result.action + " to the room failed", line));
  });
  // The teacher still learns how the command went, and that it is not in
  // the log.
  if (const std::optional<std::string> error = write_batch_log(context_, result, report)) {
    box_text += "\n\n" + activity_log_not_saved_text(*error);
  }
  boxes_.post(window_, report.has_failures ? ui::BoxKind::warning : ui::BoxKind::info, result.label,
              std::move(box_text));
}

void ClassroomCommands::show_command_result(const CommandResultEvent& result) {
  const std::string text =
      ui::box_line(context_.interp, result.computer_name) + "\n" +
      ui::box_line(context_.interp,
                   result.ok ? result.message : shown_failure_text(result.command + " failed", result.message));
  const ui::Widget owner = result.owner_window.empty() ? window_ : ui::Widget(context_.interp, result.owner_window);
  boxes_.post(owner, result.ok ? ui::BoxKind::info : ui::BoxKind::error, power_label(result.command), text);
}

std::string ClassroomCommands::progress_text() const {
  if (batches_.batches_under_way() == 0) return "";
  return "กำลังส่งคำสั่ง " + std::to_string(batches_.batches_under_way()) + " ชุดไปยัง " +
         std::to_string(batches_.computers_under_way()) + " เครื่อง…";
}

}  // namespace deskmora
