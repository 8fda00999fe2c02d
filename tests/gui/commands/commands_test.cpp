// Classroom commands driven through the real window: the action bar's and
// the cards' buttons, their prompts and questions answered as a teacher
// would, what the fake agents receive, the result boxes and the activity log.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/console_fixture.h"
#include "support/dialog_driver.h"

namespace deskmora::testing {
namespace {

class CommandsTest : public ConsoleTest {
 protected:
  // A room of `fresh` computers seen now and `stale` ones seen 15 s ago.
  std::vector<DeviceRecord> open_with_room(int fresh, int stale = 0) {
    open_window_with_key();
    std::vector<DeviceRecord> room;
    for (int i = 1; i <= fresh + stale; ++i) room.push_back(make_device(i, i <= fresh ? now : now - 15.0));
    window->apply_devices(room);
    return room;
  }

  // Presses a button of the window; the dialogs it opens are answered by
  // `steps`, and so are the result boxes that the drain then shows.
  DialogDriver& press(const std::string& button, std::vector<DialogStep> steps) {
    driver = std::make_unique<DialogDriver>(*interp, std::move(steps));
    tk({button, "invoke"});
    return *driver;
  }

  // Drains until the script has run out and no batch or command is left.
  void finish() {
    ASSERT_TRUE(drain_until([&] {
      return driver->done() && events.size() == 0 && window->commands().batches().batches_under_way() == 0 &&
             network.commands_in_flight() == 0;
    }));
    ManualTimers::serve_tk();
    EXPECT_EQ(driver->unexpected(), 0);
  }

  std::vector<std::string> seen() const {
    std::vector<std::string> all;
    for (const SeenDialog& dialog : driver->seen()) all.push_back(dialog.title + " | " + dialog.description);
    return all;
  }

  std::set<std::string> keys_sent(const std::string& kind) const {
    std::set<std::string> keys;
    for (const CommandRequest& request : network.command_requests()) {
      if (request.kind == kind) keys.insert(request.key);
    }
    return keys;
  }

  std::string log_text() const { return read_text(data.data_dir() / "activity-log.jsonl"); }

  std::unique_ptr<DialogDriver> driver;
};

// The activity log's line for a batch, written out by hand: members in their
// order, compact, non-ASCII as itself, the timestamp as the line has it once
// its form is checked.
std::string expected_log_line(const std::string& line, const std::string& action,
                              const std::vector<DeviceRecord>& devices, const std::string& result,
                              const std::string& details) {
  std::smatch stamp;
  const std::regex form(R"(^\{"timestamp":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)\",)");
  if (!std::regex_search(line, stamp, form)) return "<no timestamp of the form in: " + line + ">";
  auto quoted = [](const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '\n') {
        out += "\\n";
      } else if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else {
        out += c;
      }
    }
    return out + "\"";
  };
  std::string text = "{\"timestamp\":\"" + stamp[1].str() + "\",\"action\":" + quoted(action) + ",\"devices\":[";
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (i > 0) text += ",";
    text += "{\"identity\":" + quoted(devices[i].identity()) + ",\"computer_name\":" + quoted(devices[i].computer_name) +
            ",\"student_name\":" + quoted(devices[i].student_name) + ",\"address\":" + quoted(devices[i].address) + "}";
  }
  return text + "],\"result\":" + quoted(result) + ",\"details\":" + quoted(details) + "}\n";
}

TEST_F(CommandsTest, AMessageGoesToTheFreshComputersTrimmedAndCutTo1000Characters) {
  const std::vector<DeviceRecord> room = open_with_room(2, 1);
  std::string long_text;
  for (int i = 0; i < 1500; ++i) long_text += "ก";
  press(".actions.message", {answer("  \t" + long_text + "  "), dismiss()});
  finish();
  EXPECT_EQ(seen(), (std::vector<std::string>{"ส่งข้อความถึงนักเรียน | prompt: กรอกข้อความที่จะส่งไปยัง 2 เครื่อง",
                                              "ส่งข้อความ | information box: สำเร็จ 2 จาก 2 เครื่อง"}));
  ASSERT_EQ(network.command_requests().size(), 2u);
  for (const CommandRequest& request : network.command_requests()) {
    EXPECT_EQ(request.kind, "message");
    EXPECT_EQ(request.text, long_text.substr(0, 3000)) << "1000 Thai letters of 3 bytes each";
    EXPECT_EQ(request.access_key_hash, TEST_KEY_HASH);
  }
  EXPECT_EQ(keys_sent("message"), (std::set<std::string>{room[0].key(), room[1].key()}));
  const std::string log = log_text();
  EXPECT_EQ(log, expected_log_line(log, "message", {room[0], room[1]}, "success", "สำเร็จ 2 เครื่อง"));
}

struct NothingSentCase {
  const char* name;
  const char* button;
  std::vector<DialogStep> steps;
};

void PrintTo(const NothingSentCase& row, std::ostream* out) { *out << row.name; }

class NothingSentTest : public CommandsTest, public ::testing::WithParamInterface<NothingSentCase> {};

TEST_P(NothingSentTest, ACancelledPromptOrANoSendsNothingAndShowsNothingMore) {
  open_with_room(2);
  press(GetParam().button, GetParam().steps);
  finish();
  EXPECT_TRUE(network.command_requests().empty());
  EXPECT_EQ(seen().size(), GetParam().steps.size()) << "no result box";
  EXPECT_EQ(log_text(), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NothingSentTest,
    ::testing::Values(NothingSentCase{"message_cancelled", ".actions.message", {cancel()}},
                      NothingSentCase{"message_of_white_space", ".actions.message", {answer(" \t  ")}},
                      NothingSentCase{"message_empty", ".actions.message", {answer("")}},
                      NothingSentCase{"lock_cancelled", ".actions.lock", {cancel()}},
                      NothingSentCase{"lock_answered_no", ".actions.lock", {answer("ฟังครู"), no()}},
                      NothingSentCase{"restart_answered_no", ".actions.restart", {no()}},
                      NothingSentCase{"shutdown_answered_no", ".actions.shutdown", {no()}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CommandsTest, TheLockPromptIsPrefilledAndAnEmptyAnswerLocksWithTheDefaultText) {
  open_with_room(1);
  std::string prefilled;
  press(".actions.lock", {while_prompt_open([&] {
                            prefilled = tk({ui::text_prompt_path(window->root()) + ".entry", "get"});
                          }),
                          answer(""), yes(), dismiss()});
  finish();
  EXPECT_EQ(prefilled, "กรุณาหยุดใช้งานและฟังคำแนะนำจากครู");
  ASSERT_EQ(network.command_requests().size(), 1u);
  const CommandRequest request = network.command_requests()[0];
  EXPECT_EQ(request.kind, "lock");
  EXPECT_EQ(request.text, "ครูล็อกหน้าจอชั่วคราว");
  EXPECT_DOUBLE_EQ(request.duration_seconds, 300);
  ASSERT_GE(seen().size(), 4u);
  EXPECT_EQ(seen()[1], "ล็อกหน้าจอ | prompt: ข้อความบนหน้าจอนักเรียน (จะปลดล็อกอัตโนมัติภายใน 5 นาที)");
  EXPECT_EQ(seen()[2], "ยืนยันล็อกหน้าจอ | question box: ต้องการล็อกหน้าจอ 1 เครื่องเป็นเวลาไม่เกิน 5 นาทีหรือไม่?");
  EXPECT_EQ(seen()[3], "ล็อกหน้าจอ | information box: สำเร็จ 1 จาก 1 เครื่อง");
}

TEST_F(CommandsTest, UnlockAsksNothing) {
  open_with_room(2);
  press(".actions.unlock", {dismiss()});
  finish();
  EXPECT_EQ(keys_sent("unlock").size(), 2u);
  EXPECT_EQ(seen(), (std::vector<std::string>{"ปลดล็อกหน้าจอ | information box: สำเร็จ 2 จาก 2 เครื่อง"}));
}

struct PowerCase {
  const char* name;
  const char* button;
  const char* command;
  bool select_first;
  std::string question;
};

void PrintTo(const PowerCase& row, std::ostream* out) { *out << row.name; }

class PowerTest : public CommandsTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerTest, TheQuestionNamesWhereTheTargetsCameFrom) {
  const PowerCase& row = GetParam();
  const std::vector<DeviceRecord> room = open_with_room(3);
  if (row.select_first) {
    window->classroom().set_selected(room[0].key(), true);
    // A key from before an access-key change, no longer in the table.
    window->classroom().set_selected("10.77.0.1:47832", true);
  }
  press(row.button, {yes(), dismiss()});
  finish();
  ASSERT_GE(seen().size(), 1u);
  EXPECT_EQ(seen()[0], row.question);
  EXPECT_EQ(keys_sent(row.command).size(), row.select_first ? 1u : 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PowerTest,
    ::testing::Values(
        PowerCase{"restart_the_room", ".actions.restart", "restart", false,
                  "ยืนยันรีสตาร์ต | question box: ต้องการรีสตาร์ต ทุกเครื่องออนไลน์ในห้อง จำนวน 3 "
                  "เครื่องหรือไม่?\n\nเครื่องนักเรียนจะได้รับข้อความเตือนและดำเนินการใน 15 วินาที"},
        PowerCase{"shutdown_the_selection", ".actions.shutdown", "shutdown", true,
                  "ยืนยันปิดเครื่อง | question box: ต้องการปิดเครื่อง เครื่องที่เลือก จำนวน 1 "
                  "เครื่องหรือไม่?\n\nเครื่องนักเรียนจะได้รับข้อความเตือนและดำเนินการใน 15 วินาที"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CommandsTest, ASelectionOfOneFreshAndOneStaleComputerSendsToTheFreshOneOnly) {
  const std::vector<DeviceRecord> room = open_with_room(2, 2);
  window->classroom().set_selected(room[0].key(), true);
  window->classroom().set_selected(room[2].key(), true);
  press(".actions.unlock", {dismiss()});
  finish();
  EXPECT_EQ(keys_sent("unlock"), (std::set<std::string>{room[0].key()}));
}

TEST_F(CommandsTest, AStaleSelectionNeverFallsBackToTheRoom) {
  const std::vector<DeviceRecord> room = open_with_room(2, 1);
  window->classroom().set_selected(room[2].key(), true);
  press(".actions.message", {dismiss()});
  finish();
  EXPECT_EQ(seen(), (std::vector<std::string>{"ส่งข้อความ | warning box: ยังไม่มีเครื่องออนไลน์"}));
  EXPECT_TRUE(network.command_requests().empty());
}

TEST_F(CommandsTest, NineFailuresOfTenAreReportedWithTheFirstEightInTheBoxAndTheLog) {
  const std::vector<DeviceRecord> room = open_with_room(10);
  for (int i = 1; i < 10; ++i) {
    network.set_command_answer(room[static_cast<std::size_t>(i)].key(),
                               i % 2 == 0 ? CommandAnswer{{}, "ไม่สามารถเชื่อมต่อ PC-" + std::to_string(i + 1)}
                                          : CommandAnswer{{{"ok", false}}, std::nullopt});
  }
  press(".actions.unlock", {dismiss()});
  finish();
  std::string details;
  for (int i = 1; i <= 8; ++i) {
    if (i > 1) details += "\n";
    details += "PC-" + std::to_string(i + 1) + ": " +
               (i % 2 == 0 ? "ไม่สามารถเชื่อมต่อ PC-" + std::to_string(i + 1) : std::string("ไม่สำเร็จ"));
  }
  EXPECT_EQ(seen(), (std::vector<std::string>{"ปลดล็อกหน้าจอ | warning box: สำเร็จ 1 จาก 10 เครื่อง\n\n" + details}));
  const std::string log = log_text();
  EXPECT_EQ(log, expected_log_line(log, "unlock", room, "partial", details));
}

TEST_F(CommandsTest, WhileABatchIsOnItsWayTheSelectionLineSaysSo) {
  open_with_room(2);
  network.hold_commands(true);
  press(".actions.unlock", {dismiss()});
  EXPECT_EQ(window->selection_var.get(), "ไม่ได้เลือก: คำสั่งจะใช้กับทั้งห้อง • กำลังส่งคำสั่ง 1 ชุดไปยัง 2 เครื่อง…");
  // The clock's second-by-second summary keeps it.
  timers.advance(1000ms);
  EXPECT_NE(window->selection_var.get().find("กำลังส่งคำสั่ง 1 ชุด"), std::string::npos);
  network.hold_commands(false);
  finish();
  EXPECT_EQ(window->selection_var.get(), "ไม่ได้เลือก: คำสั่งจะใช้กับทั้งห้อง");
}

TEST_F(CommandsTest, AnActivityLogThatCannotBeWrittenIsToldInTheBoxAndTheDrainGoesOn) {
  open_with_room(1);
  std::filesystem::create_directories(data.data_dir() / "activity-log.jsonl");  // a folder where the file goes
  press(".actions.unlock", {dismiss()});
  finish();
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0], "ปลดล็อกหน้าจอ | information box: สำเร็จ 1 จาก 1 เครื่อง\n\n"
                      "บันทึกประวัติการใช้งานไม่ได้ เพราะมีโฟลเดอร์หรือไฟล์ชื่อเดียวกันขวางอยู่ "
                      "ให้ย้ายหรือเปลี่ยนชื่อออกไป");
  events.push(DiscoveryErrorEvent{"after"});
  ASSERT_TRUE(drain_until([&] { return window->discovery().last_error() == "after"; }));
}

// --- one computer, from its card

struct SingleCase {
  const char* name;
  CommandAnswer answer;
  std::string box;
};

void PrintTo(const SingleCase& row, std::ostream* out) { *out << row.name; }

class SingleCommandTest : public CommandsTest, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(SingleCommandTest, ACardsRestartAsksWithTheStudentLineAndReportsTheReplyInABox) {
  const std::vector<DeviceRecord> room = open_with_room(1);
  network.set_command_answer(room[0].key(), GetParam().answer);
  press(card_of(room[0].key())->buttons[1].path(), {yes(), dismiss()});
  finish();
  EXPECT_EQ(seen(), (std::vector<std::string>{
                        "ยืนยันรีสตาร์ต | question box: ต้องการรีสตาร์ต PC-1 (10.9.0.1) หรือไม่?\nผู้ใช้: Student "
                        "1\n\nเครื่องนักเรียนจะได้รับข้อความเตือนและดำเนินการใน 15 วินาที",
                        GetParam().box}));
  EXPECT_EQ(keys_sent("restart"), (std::set<std::string>{room[0].key()}));
  EXPECT_EQ(log_text(), "<missing>") << "a single command leaves no entry";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SingleCommandTest,
    ::testing::Values(
        SingleCase{"empty_reply_is_a_failure", {{}, std::nullopt}, "รีสตาร์ต | error box: PC-1\nส่งคำสั่งแล้ว"},
        SingleCase{"ok_true", {{{"ok", true}}, std::nullopt}, "รีสตาร์ต | information box: PC-1\nส่งคำสั่งแล้ว"},
        SingleCase{"ok_text_zero_is_true_like", {{{"ok", "0"}}, std::nullopt}, "รีสตาร์ต | information box: PC-1\nส่งคำสั่งแล้ว"},
        SingleCase{"ok_with_message", {{{"ok", 1}, {"message", "รีสตาร์ตใน 15 วินาที"}}, std::nullopt},
                   "รีสตาร์ต | information box: PC-1\nรีสตาร์ตใน 15 วินาที"},
        SingleCase{"ok_empty_list_with_message", {{{"ok", lan_protocol::Array{}}, {"message", 42}}, std::nullopt},
                   "รีสตาร์ต | error box: PC-1\n42"},
        SingleCase{"network_error", {{}, "ไม่สามารถเชื่อมต่อ PC-1"}, "รีสตาร์ต | error box: PC-1\nไม่สามารถเชื่อมต่อ PC-1"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CommandsTest, ACardsShutdownForAComputerThatLeftDoesNothing) {
  const std::vector<DeviceRecord> room = open_with_room(1);
  driver = std::make_unique<DialogDriver>(*interp, std::vector<DialogStep>{});
  window->confirm_command("10.77.0.1:47832", "shutdown");
  finish();
  EXPECT_EQ(seen().size(), 0u);
  // For the computer still there, the question and no more when answered no.
  press(card_of(room[0].key())->buttons[2].path(), {no()});
  finish();
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].rfind("ยืนยันปิดเครื่อง | question box: ต้องการปิดเครื่อง PC-1", 0), 0u);
  EXPECT_TRUE(network.command_requests().empty());
}

// --- the selection

TEST_F(CommandsTest, TickingACardSelectsItAndFramesItAndClearUnticksEveryCard) {
  const std::vector<DeviceRecord> room = open_with_room(3);
  const std::string key = room[1].key();
  // A card marked unresponsive gets its line from the record again.
  window->grid().mark_unresponsive(key);
  tk({card_of(key)->select_widget.path(), "invoke"});
  EXPECT_TRUE(window->classroom().is_selected(key));
  EXPECT_EQ(window->selection_var.get(), "เลือกไว้ 1 เครื่อง");
  EXPECT_EQ(card_of(key)->frame.cget("-highlightthickness"), "3");
  EXPECT_EQ(status_of(key), "● ออนไลน์ • กำลังใช้งาน");

  window->search_var.set("pc-3");
  tk({".actions.select_all", "invoke"});
  EXPECT_EQ(window->selection_var.get(), "เลือกไว้ 2 เครื่อง") << "select-all only adds";
  EXPECT_TRUE(card_of(room[2].key())->is_selected());

  tk({".actions.clear", "invoke"});
  EXPECT_EQ(window->selection_var.get(), "ไม่ได้เลือก: คำสั่งจะใช้กับทั้งห้อง");
  for (const DeviceRecord& device : room) {
    EXPECT_FALSE(card_of(device.key())->is_selected());
    EXPECT_EQ(card_of(device.key())->frame.cget("-highlightthickness"), "1");
  }
}

TEST_F(CommandsTest, SelectAllMatchesByCaseFoldingAndACardMadeLaterStartsTicked) {
  open_window_with_key();
  DeviceRecord street = make_device(1, now);
  street.student_name = "Straße";
  window->apply_devices({street, make_device(2, now)});
  window->search_var.set("  STRASSE ");
  tk({".actions.select_all", "invoke"});
  EXPECT_TRUE(window->classroom().is_selected(street.key()));
  EXPECT_FALSE(window->classroom().is_selected(make_device(2, now).key()));
  // A new key: its computer leaves and answers again under it.
  window->classroom().clear_devices();
  window->grid().clear();
  window->apply_devices({street});
  EXPECT_TRUE(card_of(street.key())->is_selected());
  EXPECT_EQ(card_of(street.key())->frame.cget("-highlightthickness"), "3");
}

}  // namespace
}  // namespace deskmora::testing
