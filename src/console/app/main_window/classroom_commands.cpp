#include "console/app/main_window/classroom_commands.h"

#include <exception>
#include <optional>
#include <utility>
#include <variant>

#include "console/app/classroom/background.h"
#include "console/app/classroom/failure_words.h"
#include "console/app/context/activity_log_write.h"
#include "console/ui/dialogs.h"

namespace deskmora {

using lan_protocol::power_command_name;

const char* power_label(PowerCommand command) { return command == PowerCommand::shutdown ? "ปิดเครื่อง" : "รีสตาร์ต"; }

ClassroomCommands::ClassroomCommands(ConsoleContext& context, ui::Widget window, std::function<void()> progress_changed)
    : context_(context),
      window_(std::move(window)),
      progress_changed_(std::move(progress_changed)),
      batches_(context.workers, context.events),
      boxes_(context.interp, context.timers),
      batch_results_(context.events.subscribe<BatchResultEvent>([this](const BatchResultEvent& result) { _on(result); })),
      command_results_(
          context.events.subscribe<CommandResultEvent>([this](const CommandResultEvent& result) { _on(result); })) {}

std::optional<std::vector<DeviceRecord>> ClassroomCommands::targets_or_warn(const std::string& title) {
  std::vector<DeviceRecord> targets = context_.classroom.target_devices();
  if (targets.empty()) {
    ui::show_warning(window_, title, NO_TARGETS_TEXT);
    return std::nullopt;
  }
  return targets;
}

void ClassroomCommands::send(LogAction action, std::string label, std::vector<DeviceRecord> targets,
                             DeviceOperation operation) {
  // The hash in force at this moment, whatever the teacher changes later.
  batches_.submit(action, std::move(label), std::move(targets), context_.config().access_key_hash,
                  std::move(operation));
  if (progress_changed_) progress_changed_();
}

void ClassroomCommands::confirm_command(const DeviceKey& device_key, PowerCommand command,
                                        const std::string& owner_window) {
  const DeviceEntry* entry = context_.classroom.find(device_key);
  if (entry == nullptr) return;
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
      // The window may have closed inside the question's loop.
      context_.closing.raised()) {
    return;
  }
  ClassroomNetwork& network = context_.network;
  // Every failure reaches the teacher as an error box with its text, also
  // one from below the agent client.
  run_in_background(
      context_.workers, context_.events,
      [&network, device, command, hash = context_.config().access_key_hash, owner_window]() -> UiEvent {
        const CommandOutcome outcome = judge_command_reply(network.send_command(device, hash, command));
        return CommandResultEvent{device.computer_name, command, outcome.ok, outcome.message, owner_window};
      },
      [name = device.computer_name, command, owner_window](std::string error) -> UiEvent {
        return CommandResultEvent{name, command, false, std::move(error), owner_window};
      },
      COMMAND_SENT_TEXT);
}

void ClassroomCommands::_on(const BatchResultEvent& result) {
  // The selection line drops this batch as its box is queued.
  batches_.finished(result);
  if (progress_changed_) progress_changed_();
  const BatchReport report = report_batch(result.outcome, result.targets.size());
  // An agent's message is cut for the box (the log keeps its own bound);
  // the system's reasons are put in Thai words before they are cut.
  std::string box_text = report.box_text([&](const std::string& line) {
    return ui::box_line(context_.interp, shown_failure_text(std::string(log_action_name(result.action)) + " to the room failed", line));
  });
  // The teacher still learns how the command went, and that it is not in
  // the log.
  if (const std::optional<std::string> error = write_batch_log(context_, result, report)) {
    box_text += "\n\n" + activity_log_not_saved_text(*error);
  }
  boxes_.post(window_, report.has_failures ? ui::BoxKind::warning : ui::BoxKind::info, result.label,
              std::move(box_text));
}

void ClassroomCommands::_on(const CommandResultEvent& result) {
  const std::string text =
      ui::box_line(context_.interp, result.computer_name) + "\n" +
      ui::box_line(context_.interp,
                   result.ok ? result.message : shown_failure_text(std::string(power_command_name(result.command)) + " failed", result.message));
  const ui::Widget owner = result.owner_window.empty() ? window_ : ui::Widget(context_.interp, result.owner_window);
  boxes_.post(owner, result.ok ? ui::BoxKind::info : ui::BoxKind::error, power_label(result.command), text);
}

void log_batches_left(ConsoleContext& context) {
  while (std::optional<UiEvent> event = context.events.try_pop()) {
    if (const auto* batch = std::get_if<BatchResultEvent>(&*event)) {
      write_batch_log(context, *batch, report_batch(batch->outcome, batch->targets.size()));
    }
  }
}

std::string ClassroomCommands::progress_text() const {
  if (batches_.batches_under_way() == 0) return "";
  return "กำลังส่งคำสั่ง " + std::to_string(batches_.batches_under_way()) + " ชุดไปยัง " +
         std::to_string(batches_.computers_under_way()) + " เครื่อง…";
}

}  // namespace deskmora
