// The classroom commands to many computers, as the action bar shows them:
// one row per command, each run by a function of batch_commands.cpp that
// asks the teacher what it needs and sends the batch through
// ClassroomCommands. A new command is one function and one row there.
#pragma once

#include <span>

namespace deskmora {

class ClassroomCommands;

inline constexpr const char* DEFAULT_LOCK_TEXT = "ครูล็อกหน้าจอชั่วคราว";
inline constexpr const char* LOCK_PROMPT_TEXT = "กรุณาหยุดใช้งานและฟังคำแนะนำจากครู";
inline constexpr double LOCK_SECONDS = 300;

struct BatchCommand {
  const char* name;  // the button's widget name
  const char* text;  // its words
  const char* background;
  const char* foreground;
  void (*run)(ClassroomCommands& commands);
};

// In the action bar's order.
std::span<const BatchCommand> batch_commands();

}  // namespace deskmora
