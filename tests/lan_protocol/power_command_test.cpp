// The power commands' words on the wire, read and written.
#include "lan_protocol/power_command.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lan_protocol {
namespace {

struct NameCase {
  const char* text;
  std::optional<PowerCommand> command;
};

TEST(PowerCommand, OnlyTheExactLowerCaseWordsAreCommands) {
  const NameCase cases[] = {
      {"restart", PowerCommand::restart},
      {"shutdown", PowerCommand::shutdown},
      {"reboot", std::nullopt},
      {"Restart", std::nullopt},
      {"restart ", std::nullopt},
      {"", std::nullopt},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    EXPECT_EQ(parse_power_command(c.text), c.command);
    if (c.command) {
      EXPECT_EQ(power_command_name(*c.command), c.text);
    }
  }
}

}  // namespace
}  // namespace lan_protocol
