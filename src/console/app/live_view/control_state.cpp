#include "console/app/live_view/control_state.h"

#include <algorithm>
#include <cmath>

namespace deskmora {

RequestButtonLook request_button_look(ControlState state, int seconds) {
  switch (state) {
    case ControlState::waiting:
      return {"รอนักเรียน " + std::to_string(seconds) + " วิ • ยกเลิกคำขอ", REQUEST_WAITING};
    case ControlState::controlling: return {"กำลังควบคุม", CONTROL_BAR};
    case ControlState::idle: break;
  }
  return {"ขอควบคุม", REQUEST_IDLE};
}

int seconds_left(double sent, double now) {
  const double left = std::clamp(CONTROL_REQUEST_SECONDS - (now - sent), 0.0, CONTROL_REQUEST_SECONDS);
  return static_cast<int>(std::ceil(left));
}

std::string controlling_text(std::string_view computer_name) {
  return "กำลังควบคุม " + std::string(computer_name);
}

}  // namespace deskmora
