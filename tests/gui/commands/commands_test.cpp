// Classroom commands driven through the real window: the action bar's and
// the cards' buttons, their prompts and questions answered as a teacher
// would, what the fake agents receive, the result boxes and the activity log.
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "console/ui/dialogs.h"
#include "lan_protocol/text.h"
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

  std::set<DeviceKey> keys_sent(const std::string& kind) const {
    std::set<DeviceKey> keys;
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
    text += "{\"identity\":" + quoted(devices[i].identity().text()) + ",\"computer_name\":" + quoted(devices[i].computer_name) +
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
  EXPECT_EQ(keys_sent("message"), (std::set<DeviceKey>{room[0].key(), room[1].key()}));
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
    window->classroom().set_selected(DeviceKey("10.77.0.1:47832"), true);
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
  EXPECT_EQ(keys_sent("unlock"), (std::set<DeviceKey>{room[0].key()}));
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

// --- a result box left open

// While the teacher leaves a box open, the console goes on: discovery rounds
// go out and are handled, screens arrive on the cards, and the summary
// still counts the room.
TEST_F(CommandsTest, AResultBoxLeftOpenFor30SecondsHoldsNeitherRoundsNorScreensNorTheSummary) {
  std::vector<DeviceRecord> room = open_with_room(24);
  network.set_devices(room);
  int rounds = 0, screens = 0;
  std::size_t requests_before = 0, screens_before = 0;
  std::string summary_meanwhile;
  std::size_t cards_meanwhile = 0;
  // Every result of a request under way is queued (the workers answer on
  // their own time).
  auto results_in = [&] {
    std::size_t outstanding = window->discovery().running() ? 1 : 0;
    for (const auto& [key, entry] : window->classroom().devices()) outstanding += entry.screen.pending() ? 1 : 0;
    return events.size() >= outstanding;
  };
  press(".actions.unlock",
        {while_box_open([&] {
           window->drain_observer.event_handled = [&](const UiEvent& event, double) {
             rounds += std::holds_alternative<DevicesEvent>(event) ? 1 : 0;
             screens += std::holds_alternative<ThumbnailEvent>(event) ? 1 : 0;
           };
           requests_before = network.discover_calls().size();
           screens_before = network.requests().size();
           for (int tenth = 0; tenth < 300; ++tenth) {
             now += 0.1;
             for (DeviceRecord& device : room) device.last_seen = now;
             network.set_devices(room);
             timers.advance(100ms);
             ASSERT_TRUE(pump_until(results_in));
           }
           summary_meanwhile = window->summary_var.get();
           cards_meanwhile = card_count();
           window->drain_observer.event_handled = nullptr;
         }),
         dismiss()});
  finish();
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0], "ปลดล็อกหน้าจอ | information box: สำเร็จ 24 จาก 24 เครื่อง");
  std::cout << "while the box was open for 30 s: " << rounds << " discovery rounds and " << screens
            << " screens handled\n";
  EXPECT_GE(rounds, 7) << "a round every 4 s";
  EXPECT_GE(network.discover_calls().size() - requests_before, 7u);
  EXPECT_GE(screens, 24 * 9) << "every card's screen at each refresh";
  EXPECT_GE(network.requests().size() - screens_before, 24u * 9);
  EXPECT_EQ(summary_meanwhile, "ออนไลน์ 24 เครื่อง • นักเรียนล็อกอิน 24 คน");
  EXPECT_EQ(cards_meanwhile, 24u);
}

TEST_F(CommandsTest, ResultBoxesThatComeWhileOneIsOpenFollowItInTheOrderTheyCame) {
  const std::vector<DeviceRecord> room = open_with_room(2);
  network.set_command_answer(room[1].key(), CommandAnswer{{}, "ไม่สามารถเชื่อมต่อ PC-2"});
  press(".actions.unlock", {while_box_open([&] {
                              events.push(CommandResultEvent{"PC-1", PowerCommand::restart, true, "ส่งคำสั่งแล้ว", "."});
                              events.push(CommandResultEvent{"PC-2", PowerCommand::shutdown, false, "หมดเวลา", "."});
                              timers.advance(100ms);
                              EXPECT_EQ(events.size(), 0u) << "handled while the first box is open";
                            }),
                            dismiss(), dismiss(), dismiss()});
  finish();
  EXPECT_EQ(seen(), (std::vector<std::string>{
                        "ปลดล็อกหน้าจอ | warning box: สำเร็จ 1 จาก 2 เครื่อง\n\nPC-2: ไม่สามารถเชื่อมต่อ PC-2",
                        "ปลดล็อกหน้าจอ | warning box: สำเร็จ 1 จาก 2 เครื่อง\n\nPC-2: ไม่สามารถเชื่อมต่อ PC-2",
                        "รีสตาร์ต | information box: PC-1\nส่งคำสั่งแล้ว", "ปิดเครื่อง | error box: PC-2\nหมดเวลา"}));
}

// --- what an agent sends, bounded in the box

std::size_t code_points(const std::string& text) {
  std::size_t count = 0;
  for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

struct HugeMessageCase {
  const char* name;
  std::string piece;  // repeated to 300,000 code points and more
};

void PrintTo(const HugeMessageCase& row, std::ostream* out) { *out << row.name; }

class HugeMessageTest : public CommandsTest, public ::testing::WithParamInterface<HugeMessageCase> {
 protected:
  std::string huge_message() const {
    std::string message;
    while (code_points(message) < 300000) {
      for (int i = 0; i < 1000; ++i) message += GetParam().piece;
    }
    return message;
  }

  // Notes the open box's height and the screen's, and leaves it open.
  DialogStep measure_box() {
    return while_box_open([this] {
      const SeenDialog& seen_box = driver->seen().back();
      const std::string box =
          seen_box.parent == "." ? std::string(".__tk__messagebox") : seen_box.parent + ".__tk__messagebox";
      ManualTimers::serve_tk();
      box_height = std::stoi(tk({"winfo", "reqheight", box}));
      screen_height = std::stoi(tk({"winfo", "screenheight", box}));
    });
  }

  int box_height = 0;
  int screen_height = 0;
};

TEST_P(HugeMessageTest, EachFailureLineOfABatchBoxIsCutAndTheLogKeepsItsOwnBound) {
  const std::vector<DeviceRecord> room = open_with_room(10);
  const std::string message = huge_message();
  for (const DeviceRecord& device : room) {
    network.set_command_answer(device.key(), CommandAnswer{{{"ok", false}, {"message", message}}, std::nullopt});
  }
  press(".actions.unlock", {measure_box(), dismiss()});
  finish();
  ASSERT_GE(seen().size(), 1u);
  const std::string& box = driver->seen()[0].description;
  ASSERT_EQ(box.rfind("warning box: สำเร็จ 0 จาก 10 เครื่อง\n\nPC-1:", 0), 0u) << box.substr(0, 200);
  EXPECT_EQ(count_of(box, "…"), 8u) << "each of the eight lines is cut";
  EXPECT_LE(code_points(box), code_points("warning box: สำเร็จ 0 จาก 10 เครื่อง\n") + 8 * (ui::BOX_LINE_CODE_POINTS + 2));
  EXPECT_GT(box_height, 0);
  EXPECT_LT(box_height, screen_height) << "the box stays within the screen";
  // The log's details as before: the eight whole lines, cut to 1000 code points.
  std::string details;
  for (int i = 1; i <= 8; ++i) details += (i > 1 ? "\n" : "") + std::string("PC-") + std::to_string(i) + ": " + message;
  const std::string log = log_text();
  EXPECT_EQ(log, expected_log_line(log, "unlock", room, "failed", lan_protocol::first_code_points(details, 1000)));
}

TEST_P(HugeMessageTest, TheMessageOfASingleCommandsBoxIsCut) {
  const std::vector<DeviceRecord> room = open_with_room(1);
  const std::string message = huge_message();
  network.set_command_answer(room[0].key(), CommandAnswer{{{"ok", true}, {"message", message}}, std::nullopt});
  press(card_of(room[0].key())->parts().buttons[2].path(), {yes(), measure_box(), dismiss()});
  finish();
  ASSERT_EQ(seen().size(), 3u);
  const std::string& box = driver->seen()[1].description;
  ASSERT_EQ(box.rfind("information box: PC-1\n", 0), 0u) << box.substr(0, 200);
  EXPECT_EQ(count_of(box, "…"), 1u);
  EXPECT_LE(code_points(box), code_points("information box: PC-1\n") + ui::BOX_LINE_CODE_POINTS + 2);
  EXPECT_GT(box_height, 0);
  EXPECT_LT(box_height, screen_height);
}

INSTANTIATE_TEST_SUITE_P(Rows, HugeMessageTest,
                         ::testing::Values(HugeMessageCase{"latin", "x"}, HugeMessageCase{"wide_latin", "W"},
                                           HugeMessageCase{"thai_words", "เครื่องไม่ตอบสนอง "},
                                           HugeMessageCase{"wide_cjk", "中"},
                                           HugeMessageCase{"line_breaks", "ไม่สำเร็จ\n"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- the power questions

enum class AskedIn { action_bar, card, live_view };

struct DefaultAnswerCase {
  const char* name;
  const char* command;
  bool select_first;
  AskedIn asked_in;
};

void PrintTo(const DefaultAnswerCase& row, std::ostream* out) { *out << row.name; }

class DefaultAnswerTest : public CommandsTest, public ::testing::WithParamInterface<DefaultAnswerCase> {};

TEST_P(DefaultAnswerTest, ReturnOnAPowerQuestionAnswersNo) {
  const DefaultAnswerCase& row = GetParam();
  const bool shutdown = std::string(row.command) == "shutdown";
  open_window_with_key();
  std::vector<DeviceRecord> room{make_device(1, now), make_device(2, now), make_device(3, now)};
  // The live view's own requests, should any go out, stay on this machine.
  room[0].address = "127.0.0.1";
  window->apply_devices(room);
  if (row.select_first) window->classroom().set_selected(room[0].key(), true);
  std::string button;
  switch (row.asked_in) {
    case AskedIn::action_bar:
      button = shutdown ? ".actions.shutdown" : ".actions.restart";
      break;
    case AskedIn::card:
      button = card_of(room[0].key())->parts().buttons[shutdown ? 2 : 1].path();
      break;
    case AskedIn::live_view: {
      window->open_live_view(room[0].key());
      LiveView* view = window->live_views().newest();
      ASSERT_NE(view, nullptr);
      button = (shutdown ? view->shutdown_button() : view->restart_button()).path();
      break;
    }
  }
  // The teacher's click on the window gives the console the keyboard.
  const std::string acted_in = tk({"winfo", "toplevel", button});
  ASSERT_TRUE(pump_until([&] { return tk({"winfo", "ismapped", acted_in}) == "1"; }));
  tk({"focus", "-force", acted_in});
  ASSERT_TRUE(pump_until([&] { return tk({"focus"}) != ""; }));
  press(button, {press_return()});
  finish();
  ASSERT_EQ(driver->seen().size(), 1u);
  EXPECT_EQ(driver->seen()[0].description.rfind("question box: ", 0), 0u) << driver->seen()[0].description;
  const std::string focus = driver->seen()[0].focus;
  EXPECT_EQ(focus.substr(focus.rfind('.')), ".no") << focus;
  EXPECT_TRUE(network.command_requests().empty()) << "Return sent " << network.command_requests().size();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DefaultAnswerTest,
    ::testing::Values(DefaultAnswerCase{"restart_the_room", "restart", false, AskedIn::action_bar},
                      DefaultAnswerCase{"shutdown_the_room", "shutdown", false, AskedIn::action_bar},
                      DefaultAnswerCase{"restart_the_selection", "restart", true, AskedIn::action_bar},
                      DefaultAnswerCase{"shutdown_the_selection", "shutdown", true, AskedIn::action_bar},
                      DefaultAnswerCase{"restart_from_a_card", "restart", false, AskedIn::card},
                      DefaultAnswerCase{"shutdown_from_a_card", "shutdown", false, AskedIn::card},
                      DefaultAnswerCase{"restart_from_a_live_view", "restart", false, AskedIn::live_view},
                      DefaultAnswerCase{"shutdown_from_a_live_view", "shutdown", false, AskedIn::live_view}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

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
  press(card_of(room[0].key())->parts().buttons[1].path(), {yes(), dismiss()});
  finish();
  EXPECT_EQ(seen(), (std::vector<std::string>{
                        "ยืนยันรีสตาร์ต | question box: ต้องการรีสตาร์ต PC-1 (10.9.0.1) หรือไม่?\nผู้ใช้: Student "
                        "1\n\nเครื่องนักเรียนจะได้รับข้อความเตือนและดำเนินการใน 15 วินาที",
                        GetParam().box}));
  EXPECT_EQ(keys_sent("restart"), (std::set<DeviceKey>{room[0].key()}));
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
  window->confirm_command(DeviceKey("10.77.0.1:47832"), PowerCommand::shutdown);
  finish();
  EXPECT_EQ(seen().size(), 0u);
  // For the computer still there, the question and no more when answered no.
  press(card_of(room[0].key())->parts().buttons[2].path(), {no()});
  finish();
  ASSERT_EQ(seen().size(), 1u);
  EXPECT_EQ(seen()[0].rfind("ยืนยันปิดเครื่อง | question box: ต้องการปิดเครื่อง PC-1", 0), 0u);
  EXPECT_TRUE(network.command_requests().empty());
}

// --- the selection

TEST_F(CommandsTest, TickingACardSelectsItAndFramesItAndClearUnticksEveryCard) {
  const std::vector<DeviceRecord> room = open_with_room(3);
  const DeviceKey key = room[1].key();
  // A card marked unresponsive gets its line from the record again.
  window->grid().show_change(key, FeedChange{.unresponsive = true});
  tk({card_of(key)->parts().select_widget.path(), "invoke"});
  EXPECT_TRUE(window->classroom().is_selected(key));
  EXPECT_EQ(window->selection_var.get(), "เลือกไว้ 1 เครื่อง");
  EXPECT_EQ(card_of(key)->parts().frame.cget("-highlightthickness"), "3");
  EXPECT_EQ(status_of(key), "● ออนไลน์ • กำลังใช้งาน");

  window->search_var.set("pc-3");
  tk({".actions.select_all", "invoke"});
  EXPECT_EQ(window->selection_var.get(), "เลือกไว้ 2 เครื่อง") << "select-all only adds";
  EXPECT_TRUE(card_of(room[2].key())->is_selected());

  tk({".actions.clear", "invoke"});
  EXPECT_EQ(window->selection_var.get(), "ไม่ได้เลือก: คำสั่งจะใช้กับทั้งห้อง");
  for (const DeviceRecord& device : room) {
    EXPECT_FALSE(card_of(device.key())->is_selected());
    EXPECT_EQ(card_of(device.key())->parts().frame.cget("-highlightthickness"), "1");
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
  EXPECT_EQ(card_of(street.key())->parts().frame.cget("-highlightthickness"), "3");
}

}  // namespace
}  // namespace deskmora::testing
