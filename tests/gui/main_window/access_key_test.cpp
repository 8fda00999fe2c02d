// The access-key dialogue, driven through the prompts' own entry and
// buttons and the message boxes' own OK buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/app/classroom/thumbnail_cycle.h"
#include "support/console_fixture.h"
#include "support/dialog_driver.h"

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

const std::string kFirstPrompt =
    "prompt: กรอกรหัส Deskmora เฉพาะห้องที่ตั้งไว้ในโปรแกรมนักเรียน\n"
    "รหัสนี้ใช้ยืนยันตัวตนระหว่าง Deskmora กับเครื่องนักเรียน\n"
    "อย่างน้อย 8 ตัวอักษร";
const std::string kConfirmPrompt = "prompt: ยืนยันรหัสอีกครั้ง";
const std::string kTooShort = "warning box: รหัสควรมีอย่างน้อย 8 ตัวอักษร";
const std::string kMismatch = "warning box: รหัสยืนยันไม่ตรงกัน";
// Why in Thai and what to do (a folder stands where the file is written).
const std::string kSaveFailed =
    "error box: บันทึกรหัสไม่ได้ เพราะมีโฟลเดอร์หรือไฟล์ชื่อเดียวกันขวางอยู่ ให้ย้ายหรือเปลี่ยนชื่อออกไป";

const std::string kStartSummary = "กำลังเตรียมระบบค้นหาเครื่อง...";
const std::string kNoKeySummary = "ยังไม่ได้ตั้งรหัส จึงยังค้นหาเครื่องไม่ได้";
const std::string kSavedSummary = "บันทึกรหัสแล้ว กำลังค้นหาเครื่อง...";

// Stored before the window starts: no key, and settings that must survive.
TeacherConfig stored_settings() {
  TeacherConfig config;
  config.discovery_port = 50123;
  config.refresh_seconds = 3.5;
  config.cards_per_row = 4;
  return config;
}

enum class Outcome { nothing_saved, saved, save_failed };

struct AccessKeyCase {
  const char* name;
  std::vector<DialogStep> steps;
  std::vector<std::string> expected_dialogs;
  std::string expected_summary;
  Outcome outcome;
  std::string expected_hash;  // for saved and save_failed
};

void PrintTo(const AccessKeyCase& row, std::ostream* out) { *out << row.name; }

std::vector<AccessKeyCase> access_key_cases() {
  return {
      {"cancel_first_prompt", {cancel()}, {kFirstPrompt}, kNoKeySummary, Outcome::nothing_saved, ""},
      {"close_button_of_first_prompt", {close_button()}, {kFirstPrompt}, kNoKeySummary, Outcome::nothing_saved, ""},
      {"seven_characters_then_cancel",
       {answer("1234567"), dismiss(), cancel()},
       {kFirstPrompt, kTooShort, kFirstPrompt},
       kNoKeySummary,
       Outcome::nothing_saved,
       ""},
      // Seven Thai characters are 21 bytes: still too short.
      {"seven_thai_characters_then_cancel",
       {answer("รหัสครู"), dismiss(), cancel()},
       {kFirstPrompt, kTooShort, kFirstPrompt},
       kNoKeySummary,
       Outcome::nothing_saved,
       ""},
      {"confirmation_differs",
       {answer("abcdefgh"), answer("abcdefgX"), dismiss()},
       {kFirstPrompt, kConfirmPrompt, kMismatch},
       kStartSummary,
       Outcome::nothing_saved,
       ""},
      {"confirmation_cancelled",
       {answer("abcdefgh"), cancel(), dismiss()},
       {kFirstPrompt, kConfirmPrompt, kMismatch},
       kStartSummary,
       Outcome::nothing_saved,
       ""},
      {"eight_digits_saved",
       {answer("12345678"), answer("12345678")},
       {kFirstPrompt, kConfirmPrompt},
       kSavedSummary,
       Outcome::saved,
       "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f"},
      // White space counts and nothing is trimmed.
      {"eight_spaces_saved",
       {answer("        "), answer("        ")},
       {kFirstPrompt, kConfirmPrompt},
       kSavedSummary,
       Outcome::saved,
       "8b6fa01313ce51afc09e610f819250da501778ad363cba4f9e312a6ec823d42a"},
      {"thai_key_saved_as_utf8_hash",
       {answer("รหัสครูห้องหนึ่ง"), answer("รหัสครูห้องหนึ่ง")},
       {kFirstPrompt, kConfirmPrompt},
       kSavedSummary,
       Outcome::saved,
       "b72c4e5b7f85cf439f8f26e4dc1207103309ee89aa01c1a757241ba0b514faca"},
      {"too_short_then_saved",
       {answer("short"), dismiss(), answer("12345678"), answer("12345678")},
       {kFirstPrompt, kTooShort, kFirstPrompt, kConfirmPrompt},
       kSavedSummary,
       Outcome::saved,
       "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f"},
      {"save_fails",
       {answer("12345678"), answer("12345678"), dismiss()},
       {kFirstPrompt, kConfirmPrompt, kSaveFailed},
       kStartSummary,
       Outcome::save_failed,
       "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f"},
  };
}

class AccessKeyTest : public ConsoleTest {
 protected:
  // Moves the clock a millisecond at a time until the driver is done (for
  // at most `limit`), noting the clock at which each dialog it saw opened.
  // The clock stands still while a dialog is open, so the dialogs of one
  // dialogue share their time.
  void advance_noting(const DialogDriver& driver, std::chrono::milliseconds limit) {
    for (auto moved = 0ms; moved < limit && !driver.done(); moved += 1ms) {
      timers.advance(1ms);
      while (opened_at.size() < driver.seen().size()) opened_at.push_back(timers.now_ms());
    }
  }

  std::vector<std::int64_t> opened_at;
};

class AccessKeyPathTest : public AccessKeyTest, public ::testing::WithParamInterface<AccessKeyCase> {};

TEST_P(AccessKeyPathTest, FirstStartDialogue) {
  const AccessKeyCase& row = GetParam();
  std::string stored_bytes;
  if (row.outcome == Outcome::save_failed) {
    // No config.json, so the defaults hold, and something in the way of the
    // file a save writes first, so the save fails. (The data directory
    // itself must be usable, or the window would not open for want of its
    // records.)
    std::filesystem::create_directories(data.data_dir() / "config.tmp" / "in the way");
  } else {
    store_config(stored_settings());
    stored_bytes = read_config_file();
  }
  open_window();
  // Something to be cleared by a successful save: a computer with its card,
  // the card's picture and a screen request under way. The selection must
  // stay.
  const DeviceRecord known = make_device(5, now);
  const DeviceKey key = known.key();
  window->apply_devices({known});
  const CardLayoutMetrics metrics = window->grid().metrics();
  window->handle_event(prepare_thumbnail(window->classroom().pictures(), key, solid_jpeg(64, 36, 200), {metrics.image_width, metrics.image_height}));
  window->classroom().find(key)->screen.request_sent(now);
  window->classroom().set_selected(key, true);
  ASSERT_NE(card_of(key), nullptr);
  ASSERT_NE(card_of(key)->picture().photo, nullptr);
  const std::string photo = card_of(key)->picture().photo->name();
  std::vector<std::string> summaries;
  window->summary_var.on_change([&] { summaries.push_back(window->summary_var.get()); });

  DialogDriver driver(*interp, row.steps);
  advance_noting(driver, 1000ms);
  ASSERT_TRUE(driver.done()) << "dialogs seen: " << driver.seen().size();
  // The clock has not reached the first periodic discovery attempt (250 ms):
  // a round under way now is the dialogue's.
  ASSERT_LT(timers.now_ms(), 250);
  // Its result may be in and handled already: a drain runs as soon as it is.
  const bool round_started = window->discovery().running() || !network.discover_calls().empty();
  if (round_started) {
    ASSERT_TRUE(pump_until([&] { return !network.discover_calls().empty(); }));  // on a worker
  }
  const std::vector<std::string> started_by_dialogue = network.discover_calls();
  // Nothing else may follow (no prompt after a mismatch, no second retry).
  timers.advance(400ms);
  EXPECT_EQ(driver.unexpected(), 0);

  ASSERT_EQ(driver.seen().size(), row.expected_dialogs.size());
  for (std::size_t i = 0; i < row.expected_dialogs.size(); ++i) {
    const SeenDialog& seen = driver.seen()[i];
    EXPECT_EQ(seen.description, row.expected_dialogs[i]) << "dialog " << i;
    EXPECT_EQ(seen.title, ACCESS_KEY_TITLE) << "dialog " << i;
    if (seen.description.rfind("prompt:", 0) == 0) {
      EXPECT_EQ(seen.show, "•") << "dialog " << i;
    }
    // A warning about a short key brings the first prompt back 50 ms later.
    if (i > 0 && driver.seen()[i - 1].description == kTooShort) {
      EXPECT_EQ(opened_at.at(i) - opened_at.at(i - 1), 50) << "dialog " << i;
    }
  }
  // The dialogue's own text stands until the clock's next summary update,
  // which replaces it with the count line.
  auto set_by_dialogue = [&](const std::string& text) {
    return std::find(summaries.begin(), summaries.end(), text) != summaries.end();
  };
  if (row.expected_summary == kStartSummary) {
    EXPECT_FALSE(set_by_dialogue(kNoKeySummary));
    EXPECT_FALSE(set_by_dialogue(kSavedSummary));
  } else {
    EXPECT_TRUE(set_by_dialogue(row.expected_summary));
  }

  switch (row.outcome) {
    case Outcome::nothing_saved:
      EXPECT_EQ(read_config_file(), stored_bytes);
      EXPECT_EQ(window->context().config().access_key_hash, "");
      EXPECT_FALSE(round_started);
      EXPECT_TRUE(network.discover_calls().empty());  // nor later, without a key
      EXPECT_EQ(card_count(), 1u);
      break;
    case Outcome::saved: {
      TeacherConfig expected = stored_settings();
      expected.access_key_hash = row.expected_hash;
      EXPECT_EQ(window->context().config(), expected);
      EXPECT_EQ(read_config_file(), config_file_text(expected));
      // The computer went with its picture and its request under way.
      EXPECT_TRUE(window->classroom().devices().empty());
      EXPECT_EQ(card_count(), 0u);
      EXPECT_EQ(tk({"lsearch", "-exact", interp->call({"image", "names"}), photo}), "-1");
      EXPECT_EQ(window->classroom().selected_keys(), (std::set<DeviceKey>{key}));
      // Discovery starts at once, with the new hash in place.
      EXPECT_TRUE(round_started);
      EXPECT_EQ(started_by_dialogue, (std::vector<std::string>{row.expected_hash}));
      break;
    }
    case Outcome::save_failed:
      // The new hash holds for the rest of the run; devices and cards stay.
      EXPECT_EQ(window->context().config().access_key_hash, row.expected_hash);
      EXPECT_EQ(window->classroom().devices().size(), 1u);
      EXPECT_EQ(card_count(), 1u);
      EXPECT_FALSE(std::filesystem::exists(data.data_dir() / "config.json")) << "nothing half-written";
      // Discovery goes on with it, and keeps its rhythm: the attempt at
      // 250 ms found no key yet and armed no next one.
      EXPECT_TRUE(round_started);
      EXPECT_EQ(started_by_dialogue, (std::vector<std::string>{row.expected_hash}));
      EXPECT_TRUE(window->discovery_attempt_pending());
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, AccessKeyPathTest, ::testing::ValuesIn(access_key_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(AccessKeyTest, PromptOpensAt150msWithoutAStoredKey) {
  open_window();
  DialogDriver driver(*interp, {cancel()});
  timers.advance(149ms);
  EXPECT_TRUE(driver.seen().empty());
  timers.advance(1ms);  // the driver answers the prompt inside this call
  EXPECT_TRUE(driver.done());
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].description, kFirstPrompt);
}

TEST_F(AccessKeyTest, NoPromptWithAStoredKeyAndDiscoveryAt250ms) {
  open_window_with_key();
  DialogDriver driver(*interp, {});
  timers.advance(249ms);
  EXPECT_FALSE(window->discovery().running());
  EXPECT_TRUE(network.discover_calls().empty());
  timers.advance(1ms);
  ASSERT_TRUE(pump_until([&] { return !network.discover_calls().empty(); }));  // on a worker
  timers.advance(450ms);
  EXPECT_EQ(driver.unexpected(), 0);
  EXPECT_TRUE(driver.seen().empty());
  EXPECT_EQ(network.discover_calls(), (std::vector<std::string>{TEST_KEY_HASH}));
}

TEST_F(AccessKeyTest, SettingsButtonOpensTheDialogueWithoutTheInitialFlag) {
  open_window_with_key();
  timers.advance(200ms);  // past the first-start check at 150 ms
  DialogDriver driver(*interp, {cancel()});
  tk({".header.settings", "invoke"});
  EXPECT_TRUE(driver.done());
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].description, kFirstPrompt);
  // Cancelling a later change leaves the summary alone.
  EXPECT_EQ(window->summary_var.get(), kStartSummary);
  EXPECT_EQ(window->context().config().access_key_hash, TEST_KEY_HASH);
}

TEST_F(AccessKeyTest, TimersKeepRunningWhileThePromptIsOpen) {
  open_window();
  std::string clock_seen;
  std::string error_seen;
  DialogDriver driver(*interp, {while_prompt_open([&] {
                                  // The drain and the clock run inside the prompt's own loop.
                                  events.push(DiscoveryErrorEvent{"ไม่พบเครือข่าย"});
                                  timers.advance(1000ms);
                                  clock_seen = window->clock_var.get();
                                  error_seen = window->discovery().last_error();
                                  tk({ui::text_prompt_path(window->root()) + ".cancel", "invoke"});
                                })});
  timers.advance(1200ms);  // the prompt opens at 150 ms, inside this call
  EXPECT_TRUE(driver.done());
  EXPECT_FALSE(clock_seen.empty());
  EXPECT_EQ(error_seen, "ไม่พบเครือข่าย");
}

TEST_F(AccessKeyTest, FirstStartPromptDueWhileTheDialogueIsOpenIsNotACancel) {
  open_window();
  // The teacher opens the dialogue before the first-start prompt is due.
  DialogDriver driver(*interp, {while_prompt_open([&] {
                                  timers.advance(250ms);  // past the 150 ms prompt
                                  tk({ui::text_prompt_path(window->root()) + ".cancel", "invoke"});
                                })});
  tk({".header.settings", "invoke"});
  EXPECT_TRUE(driver.done());
  timers.advance(200ms);
  EXPECT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.unexpected(), 0);
  EXPECT_EQ(window->summary_var.get(), kStartSummary);
}

}  // namespace
}  // namespace deskmora::testing
