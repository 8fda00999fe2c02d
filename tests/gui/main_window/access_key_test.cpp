// The access-key dialogue, driven through the prompts' own entry and
// buttons and the message boxes' own OK buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main_window/window_fixture.h"
#include "support/dialog_driver.h"

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

const std::string kFirstPrompt =
    "prompt: กรอกรหัส Deskmora เฉพาะห้องที่ตั้งไว้ในโปรแกรมนักเรียน\n"
    "รหัสนี้ใช้ยืนยันตัวตนระหว่าง Deskmora กับเครื่องนักเรียน";
const std::string kConfirmPrompt = "prompt: ยืนยันรหัสอีกครั้ง";
const std::string kTooShort = "warning box: รหัสควรมีอย่างน้อย 8 ตัวอักษร";
const std::string kMismatch = "warning box: รหัสยืนยันไม่ตรงกัน";
const std::string kSaveFailedPrefix = "error box: บันทึกรหัสไม่สำเร็จ: ";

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
       {kFirstPrompt, kConfirmPrompt, kSaveFailedPrefix},
       kStartSummary,
       Outcome::save_failed,
       "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f"},
  };
}

class AccessKeyPathTest : public MainWindowTest, public ::testing::WithParamInterface<AccessKeyCase> {};

TEST_P(AccessKeyPathTest, FirstStartDialogue) {
  const AccessKeyCase& row = GetParam();
  std::string stored_bytes;
  if (row.outcome == Outcome::save_failed) {
    // A directory where config.json should be: reading gives the defaults,
    // and the save cannot replace it. (The data directory itself must be
    // usable, or the window would not open for want of its records.)
    std::filesystem::create_directories(data.data_dir() / "config.json" / "in the way");
  } else {
    store_config(stored_settings());
    stored_bytes = read_config_file();
  }
  open_window();
  // Something to be cleared by a successful save; the selection must stay.
  DeviceRecord known;
  known.address = "10.0.0.5";
  window->devices.put(known);
  window->cards["10.0.0.5:47832"] = window->create_card(known);
  window->photos["10.0.0.5:47832"] = nullptr;
  window->thumbnail_sources["10.0.0.5:47832"] = nullptr;
  window->pending_thumbnails.insert("10.0.0.5:47832");
  window->selected_keys.insert("10.0.0.5:47832");
  std::vector<std::string> summaries;
  window->summary_var.on_change([&] { summaries.push_back(window->summary_var.get()); });

  // Every dialog stays open a while, so the first discovery attempt (250 ms)
  // falls inside the dialogue and is told apart from the one it starts.
  DialogDriver driver(*interp, row.steps, 120ms);
  ASSERT_TRUE(pump_until([&] { return driver.done(); }, 10s)) << "dialogs seen: " << driver.seen().size();
  // Nothing else may follow (no prompt after a mismatch, no second retry).
  pump_for(400ms);
  EXPECT_EQ(driver.unexpected(), 0);

  ASSERT_EQ(driver.seen().size(), row.expected_dialogs.size());
  for (std::size_t i = 0; i < row.expected_dialogs.size(); ++i) {
    const SeenDialog& seen = driver.seen()[i];
    if (row.expected_dialogs[i] == kSaveFailedPrefix) {
      EXPECT_EQ(seen.description.rfind(kSaveFailedPrefix, 0), 0u) << seen.description;
      EXPECT_GT(seen.description.size(), kSaveFailedPrefix.size()) << "the error's own text is missing";
    } else {
      EXPECT_EQ(seen.description, row.expected_dialogs[i]) << "dialog " << i;
    }
    EXPECT_EQ(seen.title, ACCESS_KEY_TITLE) << "dialog " << i;
    if (seen.description.rfind("prompt:", 0) == 0) {
      EXPECT_EQ(seen.show, "•") << "dialog " << i;
    }
    // A warning about a short key brings the first prompt back 50 ms later.
    if (i > 0 && driver.seen()[i - 1].description == kTooShort) {
      EXPECT_GE(seen.when - driver.seen()[i - 1].when, 50ms);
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

  std::vector<DiscoveryCall> started_by_dialogue;
  for (const DiscoveryCall& call : discovery_calls) {
    if (call.summary == kSavedSummary) started_by_dialogue.push_back(call);
  }
  switch (row.outcome) {
    case Outcome::nothing_saved:
      EXPECT_EQ(read_config_file(), stored_bytes);
      EXPECT_EQ(window->config_data.access_key_hash, "");
      EXPECT_TRUE(started_by_dialogue.empty());
      EXPECT_EQ(window->cards.size(), 1u);
      break;
    case Outcome::saved: {
      TeacherConfig expected = stored_settings();
      expected.access_key_hash = row.expected_hash;
      EXPECT_EQ(window->config_data, expected);
      EXPECT_EQ(read_config_file(), config_file_text(expected));
      EXPECT_TRUE(window->devices.empty());
      EXPECT_TRUE(window->cards.empty());
      EXPECT_TRUE(window->photos.empty());
      EXPECT_TRUE(window->thumbnail_sources.empty());
      EXPECT_TRUE(window->pending_thumbnails.empty());
      EXPECT_EQ(window->selected_keys.size(), 1u);
      // Discovery starts at once, with the new hash in place.
      ASSERT_EQ(started_by_dialogue.size(), 1u);
      EXPECT_EQ(started_by_dialogue[0].access_key_hash, row.expected_hash);
      break;
    }
    case Outcome::save_failed:
      // The new hash holds for the rest of the run; devices and cards stay.
      EXPECT_EQ(window->config_data.access_key_hash, row.expected_hash);
      EXPECT_EQ(window->devices.size(), 1u);
      EXPECT_EQ(window->cards.size(), 1u);
      EXPECT_TRUE(std::filesystem::is_directory(data.data_dir() / "config.json"));
      EXPECT_TRUE(started_by_dialogue.empty());
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, AccessKeyPathTest, ::testing::ValuesIn(access_key_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(MainWindowTest, PromptOpensAbout150msAfterStartWithoutAStoredKey) {
  open_window();
  DialogDriver driver(*interp, {cancel()});
  ASSERT_TRUE(pump_until([&] { return driver.done(); }, 5s));
  auto delay = driver.seen().at(0).when - started;
  EXPECT_GE(delay, 150ms);
  EXPECT_LT(delay, 1500ms);
}

TEST_F(MainWindowTest, NoPromptWithAStoredKeyAndDiscoveryAt250ms) {
  TeacherConfig config;
  config.access_key_hash = "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f";
  store_config(config);
  open_window();
  DialogDriver driver(*interp, {});
  pump_for(700ms);
  EXPECT_EQ(driver.unexpected(), 0);
  EXPECT_TRUE(driver.seen().empty());
  ASSERT_EQ(discovery_calls.size(), 1u);
  EXPECT_GE(discovery_calls[0].when - started, 250ms);
  EXPECT_EQ(discovery_calls[0].access_key_hash, config.access_key_hash);
}

TEST_F(MainWindowTest, SettingsButtonOpensTheDialogueWithoutTheInitialFlag) {
  TeacherConfig config;
  config.access_key_hash = "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f";
  store_config(config);
  open_window();
  pump_for(300ms);
  DialogDriver driver(*interp, {cancel()});
  tk({".header.settings", "invoke"});
  EXPECT_TRUE(driver.done());
  ASSERT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.seen()[0].description, kFirstPrompt);
  // Cancelling a later change leaves the summary alone.
  EXPECT_EQ(window->summary_var.get(), kStartSummary);
  EXPECT_EQ(window->config_data.access_key_hash, config.access_key_hash);
}

TEST_F(MainWindowTest, TimersKeepRunningWhileThePromptIsOpen) {
  open_window();
  window->events.push({EVENT_DISCOVERY_ERROR, DiscoveryErrorEvent{"ไม่พบเครือข่าย"}});
  std::string clock_seen;
  DialogDriver driver(*interp, {while_prompt_open([&] {
                                  // The drain and the clock run inside the prompt's own loop.
                                  pump_until([&] { return !window->clock_var.get().empty(); }, 2500ms);
                                  clock_seen = window->clock_var.get();
                                  tk({ui::text_prompt_path(window->root()) + ".cancel", "invoke"});
                                })});
  ASSERT_TRUE(pump_until([&] { return driver.done(); }, 5s));
  EXPECT_FALSE(clock_seen.empty());
  EXPECT_EQ(window->last_discovery_error, "ไม่พบเครือข่าย");
}

}  // namespace
}  // namespace deskmora::testing

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(MainWindowTest, FirstStartPromptDueWhileTheDialogueIsOpenIsNotACancel) {
  open_window();
  // The teacher opens the dialogue before the first-start prompt is due.
  DialogDriver driver(*interp, {while_prompt_open([&] {
                                  pump_for(250ms);  // past the 150 ms prompt
                                  tk({ui::text_prompt_path(window->root()) + ".cancel", "invoke"});
                                })});
  tk({".header.settings", "invoke"});
  pump_for(200ms);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(driver.unexpected(), 0);
  EXPECT_EQ(window->summary_var.get(), "กำลังเตรียมระบบค้นหาเครื่อง...");
}

}  // namespace
}  // namespace deskmora::testing
