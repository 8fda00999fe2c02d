// The activity log's actions and their words in the file.
#include "console/storage/log_action.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace deskmora::testing {
namespace {

TEST(LogAction, EachActionReadsBackFromItsWord) {
  // Listed by hand: an action added to the enum is covered only once it is added here too.
  const LogAction all[] = {LogAction::message,  LogAction::lock,           LogAction::unlock,
                           LogAction::restart,  LogAction::shutdown,       LogAction::remote_request,
                           LogAction::remote_control};
  for (const LogAction action : all) {
    const std::string name(log_action_name(action));
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(parse_log_action(name), action);
  }
  // Power commands reach the log through their own mapping, so their words are checked separately
  // from the round trip above.
  EXPECT_EQ(log_action_name(power_log_action(lan_protocol::PowerCommand::restart)), "restart");
  EXPECT_EQ(log_action_name(power_log_action(lan_protocol::PowerCommand::shutdown)), "shutdown");
}

TEST(LogAction, WordsOfOtherVersionsAreNoAction) {
  // Matching is exact: a capital letter or a trailing space is enough to make a word unknown, and
  // the answer is then nullopt, not an exception.
  for (const char* word : {"wake_on_lan", "Message", "lock ", ""}) {
    EXPECT_EQ(parse_log_action(word), std::nullopt) << "'" << word << "'";
  }
}

}  // namespace
}  // namespace deskmora::testing
