// The classroom commands of the main window: a batch to the target
// computers (each command of the action bar is one of batch_commands()), and
// the cards' (and live views') restart and shutdown of one computer. This
// submits the work and takes its results back: the activity log is written
// and the box queued to open once the drain has returned. Every prompt,
// question and result box is modal to the window the teacher acted in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/app/classroom/batch_runner.h"
#include "console/app/classroom/command_runner.h"
#include "console/app/classroom/ui_event_bus.h"
#include "console/app/classroom/ui_events.h"
#include "console/app/context/console_context.h"
#include "console/ui/box_queue.h"
#include "console/ui/widget.h"

namespace deskmora {

using lan_protocol::PowerCommand;

inline constexpr const char* NO_TARGETS_TEXT = "ยังไม่มีเครื่องออนไลน์";
inline constexpr const char* POWER_WARNING_TEXT = "เครื่องนักเรียนจะได้รับข้อความเตือนและดำเนินการใน 15 วินาที";

class ClassroomCommands final : public CommandRunner {
 public:
  // `window` is the main window, the parent of the batch commands' boxes;
  // `progress_changed` is told whenever batches start or end (the
  // selection line says how many are on their way).
  ClassroomCommands(ConsoleContext& context, ui::Widget window, std::function<void()> progress_changed);

  // --- what a batch command uses (batch_commands.cpp)
  // The computers a command goes to now, taken once: its prompt and its
  // sending use the same ones however long the teacher takes to answer.
  // Nothing, after a warning titled `title`, when none is online.
  std::optional<std::vector<DeviceRecord>> targets_or_warn(const std::string& title);
  // Sends `operation` to every target on a worker with the key hash in force
  // now; `action` is the activity log's name, `label` the result box's title.
  void send(LogAction action, std::string label, std::vector<DeviceRecord> targets, DeviceOperation operation);
  const ui::Widget& window() const { return window_; }
  // Whether the targets came from the teacher's selection (or are the room).
  bool targets_from_selection() const { return context_.classroom.targets_from_selection(); }
  // A prompt's nested loop may outlast the console: nothing is sent then.
  bool closing() const { return context_.closing.raised(); }
  ClassroomNetwork& network() const { return context_.network; }

  void confirm_command(const DeviceKey& device_key, PowerCommand command,
                       const std::string& owner_window) override;

  // While batches are under way: what the selection line adds ("" when
  // none is).
  std::string progress_text() const;

  // The runner, for tests that send batches of their own.
  BatchRunner& batches() { return batches_; }

 private:
  void _on(const BatchResultEvent& result);
  void _on(const CommandResultEvent& result);

  ConsoleContext& context_;
  ui::Widget window_;
  std::function<void()> progress_changed_;
  BatchRunner batches_;
  // The boxes not shown yet go with the commands, as the main window ends.
  ui::BoxQueue boxes_;
  Subscription batch_results_;
  Subscription command_results_;
};

// "ปิดเครื่อง" or "รีสตาร์ต".
const char* power_label(PowerCommand command);

// Once the console has closed and its workers have ended: every batch sent
// gets its line in the activity log, also one the closing cut short or whose
// result came too late to be shown (what the computers that answered said,
// the rest as failures, never as successes). Takes what the bus still holds.
void log_batches_left(ConsoleContext& context);

}  // namespace deskmora
