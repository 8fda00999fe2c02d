// Starting the window: the icon, and a clear failure without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/app/main/console_entry.h"
#include "support/console_fixture.h"

namespace deskmora::testing {
namespace {

TEST_F(ConsoleTest, IconComesFromTheShippedPicture) {
  open_window_with_key();
  bool found = false;
  // Held in a local for the whole loop: the items array filled below points into this list's own
  // storage and is not freed separately.
  ui::TclObj names = interp->call({"image", "names"});
  int count = 0;
  Tcl_Obj** items = nullptr;
  ASSERT_EQ(Tcl_ListObjGetElements(interp->raw(), names.get(), &count, &items), TCL_OK);
  for (int i = 0; i < count; ++i) {
    std::string name = ui::to_utf8(items[i]);
    if (tk({"image", "type", name}) != "photo") continue;
    std::string file = tk({name, "cget", "-file"});
    // The suffix is 19 characters, so any folder may precede it; the length test comes first
    // because size() - 19 would wrap around for a shorter path.
    if (file.size() >= 19 && file.compare(file.size() - 19, 19, "assets/app_icon.png") == 0) {
      found = true;
      EXPECT_EQ(tk({"image", "width", name}), "256");
    }
  }
  EXPECT_TRUE(found) << "no photo made from assets/app_icon.png";
}

TEST(StartUpWithoutDisplay, FailsAtOnceWithAMessage) {
  TempDataDir data;
  // Copied before unsetenv, which may invalidate getenv's pointer; unset and empty both become "".
  std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  unsetenv("DISPLAY");
  ::testing::internal::CaptureStderr();
  int status = run_main_window("/proc/self/exe");
  std::string errors = ::testing::internal::GetCapturedStderr();
  // Puts the display back for later tests in this process; a DISPLAY that was empty stays unset.
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  EXPECT_NE(status, 0);
  EXPECT_NE(errors.find("deskmora: cannot open the main window"), std::string::npos) << errors;
  EXPECT_NE(errors.find("display"), std::string::npos) << errors;
}

}  // namespace
}  // namespace deskmora::testing
