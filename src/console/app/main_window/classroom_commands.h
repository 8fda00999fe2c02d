// The classroom commands of the main window: the action bar's message, lock,
// unlock, restart and shutdown to the target computers, and the cards' (and
// live views') restart and shutdown of one computer. Every prompt, question
// and result box is modal to the window the teacher acted in; result boxes
// open after the drain that handled their result has returned.
#pragma once

#include <string>

#include "console/app/classroom/batch_runner.h"
#include "console/app/classroom/command_runner.h"
#include "console/app/classroom/ui_events.h"
#include "console/app/context/console_context.h"
#include "console/ui/box_queue.h"
#include "console/ui/widget.h"

namespace deskmora {

using lan_protocol::PowerCommand;

inline constexpr const char* NO_TARGETS_TEXT = "ยังไม่มีเครื่องออนไลน์";
inline constexpr const char* LOCK_PROMPT_TEXT = "กรุณาหยุดใช้งานและฟังคำแนะนำจากครู";
inline constexpr double LOCK_SECONDS = 300;

class ClassroomCommands final : public CommandRunner {
 public:
  // `window` is the main window, the parent of the batch commands' boxes.
  ClassroomCommands(ConsoleContext& context, ui::Widget window);

  void message_targets();
  void lock_targets();
  void unlock_targets();
  // A restart or shutdown of the target computers.
  void batch_power(PowerCommand command);
  void confirm_command(const std::string& device_key, PowerCommand command,
                       const std::string& owner_window) override;

  // The two results, handled on the UI thread (a batch's after the runner
  // was told it finished): the activity log is written at once, the box is
  // queued to open once the caller has returned.
  void show_batch_result(const BatchResultEvent& result);
  void show_command_result(const CommandResultEvent& result);
  // The result boxes waiting or open.
  ui::BoxQueue& result_boxes() { return boxes_; }

  // While batches are under way: what the selection line adds ("" when
  // none is).
  std::string progress_text() const;

  // The runner, for tests that send batches of their own.
  BatchRunner& batches() { return batches_; }

 private:
  void submit(LogAction action, std::string label, std::vector<DeviceRecord> targets, DeviceOperation operation);

  ConsoleContext& context_;
  ui::Widget window_;
  BatchRunner batches_;
  ui::BoxQueue boxes_;
};

// "ปิดเครื่อง" or "รีสตาร์ต".
const char* power_label(PowerCommand command);

}  // namespace deskmora
