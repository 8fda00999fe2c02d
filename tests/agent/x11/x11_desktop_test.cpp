// The X11 desktop on a Wayland session: screens and input are refused with a
// message the console shows, and the capabilities say so; the student's
// windows still work.
#include <gtest/gtest.h>

#include "agent/x11/x11_desktop.h"

#include "lan_protocol/json_reader.h"

namespace agent::x11 {
namespace {

TEST(X11DesktopOnWayland, RefusesScreensAndInputAndSaysSoInItsCapabilities) {
  X11Settings settings;
  settings.wayland = true;
  X11Desktop desktop(settings);
  try {
    desktop.capture(0, 640, 50);
    FAIL() << "a capture on Wayland must be refused";
  } catch (const DesktopRefusal& e) {
    EXPECT_EQ(e.status(), 503);
    EXPECT_NE(std::string(e.what()).find("Wayland"), std::string::npos);
  }
  EXPECT_THROW(desktop.inject(InputEvent{0, *lan_protocol::read_json_object(R"({"action":"wheel","delta":120})")}),
               DesktopRefusal);
  const std::vector<std::string> capabilities = desktop.capabilities();
  EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), "screen"), 0);
  EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), "remote_assistance"), 0);
  EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), "lock"), 1);
}

TEST(X11DesktopOnX11, CapturesAndNamesTheUserWhoseSessionItIs) {
  X11Desktop desktop(X11Settings{});
  EXPECT_GE(desktop.monitor_count(), 1);
  EXPECT_FALSE(desktop.capture(0, 320, 50).empty());
  EXPECT_TRUE(desktop.session().logged_in);
  EXPECT_FALSE(desktop.session().student_name.empty());
  try {
    desktop.capture(desktop.monitor_count(), 320, 50);
    FAIL() << "a monitor that isn't there must be refused";
  } catch (const DesktopRefusal& e) {
    EXPECT_EQ(e.status(), 404);
  }
}

}  // namespace
}  // namespace agent::x11
