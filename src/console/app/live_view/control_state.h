// What the live view says of remote control, without a window: the state of
// the request button (idle, waiting with the seconds the student has left,
// controlling) and the bar that stands over the picture while the teacher's
// input goes to the student's computer.
#pragma once

#include <string>
#include <string_view>

namespace deskmora {

// How long a control request waits for the student before it counts as
// unanswered; the agent client is asked to wait this long.
inline constexpr double CONTROL_REQUEST_SECONDS = 50.0;

enum class ControlState { idle, waiting, controlling };

struct RequestButtonLook {
  std::string text;
  std::string_view background;  // a colour, compared by its text
  friend bool operator==(const RequestButtonLook&, const RequestButtonLook&) = default;
};

// The request button in `state`: "ขอควบคุม"; "รอนักเรียน {n} วิ • ยกเลิกคำขอ"
// while waiting (pressing it gives the request up); "กำลังควบคุม" while
// controlling.
RequestButtonLook request_button_look(ControlState state, int seconds_left);

// The whole seconds the student has left to answer a request sent at
// `sent` (monotonic seconds), rounded up, within 0..CONTROL_REQUEST_SECONDS.
int seconds_left(double sent, double now);

// "กำลังควบคุม {computer_name}": the bar over the picture while controlling.
std::string controlling_text(std::string_view computer_name);

// The bar's colour, also the frame round the picture: unlike anything else
// of the console's, so that input going to a student's computer is never
// mistaken for looking on.
inline constexpr const char* CONTROL_BAR = "#c2410c";
inline constexpr const char* REQUEST_IDLE = "#7c3aed";
inline constexpr const char* REQUEST_WAITING = "#475569";

}  // namespace deskmora
