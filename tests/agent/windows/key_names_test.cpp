// The console's keysym names turned into the virtual keys SendInput presses.
#include "agent/windows/key_names.h"

#include "console/platform/windows_headers.h"

#include <gtest/gtest.h>

namespace agent::windows {
namespace {

TEST(KeyNames, KeysymNamesGiveTheirVirtualKeys) {
  struct Row {
    const char* keysym;
    int code;  // 0: none
    bool extended;
  };
  const Row rows[] = {
      {"Return", VK_RETURN, false},   {"KP_Enter", VK_RETURN, true},   {"a", 'A', false},
      {"Z", 'Z', false},              {"7", '7', false},               {"F1", VK_F1, false},
      {"F12", VK_F12, false},         {"F24", VK_F24, false},          {"F25", 0, false},
      {"F0", 0, false},               {"Left", VK_LEFT, true},         {"KP_Left", VK_LEFT, false},
      {"Control_R", VK_RCONTROL, true}, {"Control_L", VK_LCONTROL, false}, {"Alt_R", VK_RMENU, true},
      {"BackSpace", VK_BACK, false},  {"Delete", VK_DELETE, true},     {"space", VK_SPACE, false},
      {"Super_L", VK_LWIN, true},     {"minus", VK_OEM_MINUS, false},  {"Thai_kokai", 0, false},
      {"", 0, false},                 {"Fx", 0, false},                {"return", 0, false},
  };
  for (const Row& r : rows) {
    const std::optional<VirtualKey> key = virtual_key_of(r.keysym);
    if (r.code == 0) {
      EXPECT_FALSE(key) << r.keysym;
      continue;
    }
    ASSERT_TRUE(key) << r.keysym;
    EXPECT_EQ(key->code, r.code) << r.keysym;
    EXPECT_EQ(key->extended, r.extended) << r.keysym;
  }
}

}  // namespace
}  // namespace agent::windows
