// The dialogs in Thai: Tk's message boxes and the console's own prompt show
// "ตกลง", "ยกเลิก", "ใช่" and "ไม่ใช่" in the theme's fonts, read off the open
// dialogs' own buttons.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/ui/dialogs.h"
#include "console/ui/stock_dialogs.h"
#include "support/console_fixture.h"
#include "support/dialog_driver.h"

namespace deskmora::testing {
namespace {

using namespace std::chrono_literals;

struct DialogCase {
  const char* name;
  // Opens the dialog over the main window; gives what the caller was told.
  std::function<std::string(const ui::Widget& parent)> open;
  DialogStep answer;
  std::vector<std::string> buttons;
  std::string result;
  bool box;  // a stock message box, else the console's prompt
};

void PrintTo(const DialogCase& row, std::ostream* out) { *out << row.name; }

std::vector<DialogCase> dialog_cases() {
  auto shown = [](void (*show)(const ui::Widget&, std::string_view, std::string_view)) {
    return [show](const ui::Widget& parent) {
      show(parent, "หัวเรื่อง", "ข้อความ");
      return std::string("shown");
    };
  };
  auto asked = [](const ui::Widget& parent) {
    return std::string(ui::ask_yes_no(parent, "ยืนยัน", "รีสตาร์ตหรือไม่?") ? "yes" : "no");
  };
  auto prompted = [](bool masked) {
    return [masked](const ui::Widget& parent) {
      ui::TextPromptOptions options;
      options.masked = masked;
      const std::optional<std::string> typed = ui::ask_text(parent, "ส่งข้อความ", "ข้อความ", options);
      return typed ? "typed " + *typed : std::string("cancelled");
    };
  };
  return {
      {"information", shown(&ui::show_info), dismiss(), {"ตกลง"}, "shown", true},
      {"warning", shown(&ui::show_warning), dismiss(), {"ตกลง"}, "shown", true},
      {"error", shown(&ui::show_error), dismiss(), {"ตกลง"}, "shown", true},
      {"question_answered_yes", asked, yes(), {"ใช่", "ไม่ใช่"}, "yes", true},
      {"question_answered_no", asked, no(), {"ใช่", "ไม่ใช่"}, "no", true},
      {"prompt_answered", prompted(false), answer("สวัสดี"), {"ตกลง", "ยกเลิก"}, "typed สวัสดี", false},
      {"masked_prompt_cancelled", prompted(true), cancel(), {"ตกลง", "ยกเลิก"}, "cancelled", false},
  };
}

class ThaiDialogTest : public ConsoleTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(ThaiDialogTest, ButtonsSpeakThaiInTheThemesFont) {
  const DialogCase& row = GetParam();
  open_window_with_key();
  DialogDriver driver(*interp, {row.answer});
  const std::string result = row.open(window->root());
  ASSERT_TRUE(driver.done());
  EXPECT_EQ(driver.unexpected(), 0);
  ASSERT_EQ(driver.seen().size(), 1u);
  const SeenDialog& seen = driver.seen()[0];
  // The answer still comes through under the button's own name.
  EXPECT_EQ(result, row.result);
  std::vector<std::string> texts;
  for (const SeenButton& button : seen.buttons) {
    texts.push_back(button.text);
    EXPECT_EQ(button.font, ui::dialog_button_font().str()) << button.text;
  }
  EXPECT_EQ(texts, row.buttons);
  if (row.box) {
    EXPECT_EQ(seen.message_font, ui::dialog_message_font().str());
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ThaiDialogTest, ::testing::ValuesIn(dialog_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ConsoleTest, TheFirstStartAccessKeyPromptHasThaiButtons) {
  open_window();  // no key stored: the prompt comes at 150 ms
  DialogDriver driver(*interp, {answer("short"), dismiss(), cancel()});
  timers.advance(300ms);
  ASSERT_TRUE(driver.done());
  ASSERT_EQ(driver.seen().size(), 3u);
  for (const SeenDialog& seen : driver.seen()) {
    const bool box = seen.description.find(" box: ") != std::string::npos;
    std::vector<std::string> texts;
    for (const SeenButton& button : seen.buttons) {
      texts.push_back(button.text);
      EXPECT_EQ(button.font, ui::dialog_button_font().str()) << seen.description;
    }
    const std::vector<std::string> expected =
        box ? std::vector<std::string>{"ตกลง"} : std::vector<std::string>{"ตกลง", "ยกเลิก"};
    EXPECT_EQ(texts, expected) << seen.description;
  }
}

TEST_F(ConsoleTest, TheCatalogAnswersInTheConsolesLocale) {
  open_window_with_key();
  ui::prepare_stock_dialogs(*interp);
  EXPECT_EQ(tk({"::msgcat::mclocale"}), ui::DIALOG_LOCALE);
  const std::pair<const char*, const char*> words[] = {
      {"OK", "ตกลง"}, {"Cancel", "ยกเลิก"}, {"Yes", "ใช่"}, {"No", "ไม่ใช่"}};
  for (const auto& [english, thai] : words) EXPECT_EQ(ui::stock_button_text(*interp, english), thai) << english;
  // Words the catalog has no Thai for stay as Tk has them.
  EXPECT_EQ(ui::stock_button_text(*interp, "Retry"), "Retry");
  // Setting it up again changes nothing.
  ui::prepare_stock_dialogs(*interp);
  EXPECT_EQ(ui::stock_button_text(*interp, "Cancel"), "ยกเลิก");
}

// A bundle without Tcl's msgcat module once gave a console whose prompts
// never opened, without a word anywhere: now it refuses to start and says why.
TEST_F(ConsoleTest, AConsoleWithoutTheDialogsCatalogRefusesToStartAndSaysWhy) {
  interp = make_tk_interp();
  tk({"package", "forget", "msgcat"});
  tk({"namespace", "delete", "::msgcat"});
  // Every module root gone, as in a bundle that lacks Tcl's tcl8 folder.
  while (tk({"llength", ui::TclObj(tk({"::tcl::tm::path", "list"}))}) != "0") {
    tk({"::tcl::tm::path", "remove", ui::TclObj(tk({"lindex", ui::TclObj(tk({"::tcl::tm::path", "list"})), 0}))});
  }
  tk({"set", "::auto_path", ""});
  store = std::make_unique<ClassroomStore>(data.data_dir());
  workers = make_test_workers(closing, 2);
  classroom = std::make_unique<ClassroomModel>(*store, [this] { return now; });
  context = make_test_context(*interp, timers, *workers, events, *store, *classroom, network, closing,
                              load_config(data.data_dir()));
  try {
    Deskmora refused(*context);
    FAIL() << "the window opened without its dialogs";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("msgcat"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace deskmora::testing
