// The live view's words for remote control, without a window: the request
// button in each state, the seconds a waiting request has left, the bar.
#include <gtest/gtest.h>

#include "console/app/live_view/control_state.h"

namespace deskmora::testing {
namespace {

TEST(RequestButton, SaysWhereTheRequestStands) {
  struct Case {
    ControlState state;
    int seconds;
    RequestButtonLook look;
  };
  const Case cases[] = {
      {ControlState::idle, 0, {"ขอควบคุม", REQUEST_IDLE}},
      {ControlState::idle, 30, {"ขอควบคุม", REQUEST_IDLE}},
      {ControlState::waiting, 50, {"รอนักเรียน 50 วิ • ยกเลิกคำขอ", REQUEST_WAITING}},
      {ControlState::waiting, 1, {"รอนักเรียน 1 วิ • ยกเลิกคำขอ", REQUEST_WAITING}},
      {ControlState::waiting, 0, {"รอนักเรียน 0 วิ • ยกเลิกคำขอ", REQUEST_WAITING}},
      {ControlState::controlling, 12, {"กำลังควบคุม", CONTROL_BAR}},
  };
  for (const Case& c : cases) EXPECT_EQ(request_button_look(c.state, c.seconds), c.look) << c.look.text;
}

TEST(RequestButton, CountsTheStudentsSecondsDown) {
  struct Case {
    double sent, now;
    int left;
  };
  const Case cases[] = {
      {100.0, 100.0, 50}, {100.0, 100.2, 50}, {100.0, 101.0, 49}, {100.0, 103.4, 47}, {100.0, 149.0, 1},
      {100.0, 149.9, 1},  {100.0, 150.0, 0},  {100.0, 170.0, 0},  {100.0, 99.0, 50}, /* a clock that went back */
  };
  for (const Case& c : cases) EXPECT_EQ(seconds_left(c.sent, c.now), c.left) << c.now - c.sent;
}

TEST(ControlBar, NamesTheComputerUnderControl) {
  EXPECT_EQ(controlling_text("LAB-PC01"), "กำลังควบคุม LAB-PC01");
  EXPECT_EQ(controlling_text("ห้อง 2 เครื่อง 14"), "กำลังควบคุม ห้อง 2 เครื่อง 14");
}

}  // namespace
}  // namespace deskmora::testing
