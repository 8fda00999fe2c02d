// What the student is shown and when, on every system: the rules of the
// student's windows over a surface that records what it is told to draw,
// on a clock the test sets. The test's own thread is the windows' thread.
#include "agent/student_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace agent {
namespace {

// Keeps the panels open and the lock's text as the rules leave them.
class RecordingSurface final : public StudentSurface {
 public:
  struct Shown {
    PanelKind kind;
    PanelPlace place;
    std::string text;
    std::vector<PanelButton> buttons;
  };
  std::map<PanelId, Shown> panels;
  std::vector<Shown> opened;  // every panel ever opened, in order
  std::vector<std::string> texts_set;
  std::optional<std::string> covered;
  int uncovers = 0;
  int raises = 0;

  void open_panel(PanelId id, PanelKind kind, const PanelPlace& place, const std::string& text,
                  std::vector<PanelButton> buttons) override {
    EXPECT_EQ(panels.count(id), 0u) << "panel " << id << " opened twice";
    panels[id] = Shown{kind, place, text, std::move(buttons)};
    opened.push_back(panels[id]);
  }
  void set_panel_text(PanelId id, const std::string& text) override {
    ASSERT_EQ(panels.count(id), 1u) << "text set on panel " << id << ", which is not open";
    panels[id].text = text;
    texts_set.push_back(text);
  }
  void close_panel(PanelId id) override { EXPECT_EQ(panels.erase(id), 1u) << "panel " << id << " closed twice"; }
  void cover(const std::string& text) override {
    EXPECT_FALSE(covered) << "covered twice";
    covered = text;
  }
  void set_cover_text(const std::string& text) override {
    EXPECT_TRUE(covered) << "the cover's text set while not covered";
    covered = text;
  }
  void uncover() override {
    EXPECT_TRUE(covered) << "uncovered while not covered";
    covered.reset();
    ++uncovers;
  }
  void keep_on_top() override { ++raises; }

  // The one open panel of `kind`; fails the test when there is not one.
  Shown* only(PanelKind kind) {
    Shown* found = nullptr;
    int count = 0;
    for (auto& [id, shown] : panels) {
      if (shown.kind == kind) {
        found = &shown;
        ++count;
      }
    }
    EXPECT_EQ(count, 1) << "panels of that kind open";
    return count == 1 ? found : nullptr;
  }
};

class StudentScreenTest : public ::testing::Test {
 protected:
  // A round of the windows' thread.
  void round(bool something_appeared = false) { screen_.run(surface_, something_appeared); }

  // A round once another thread has handed something over since the last
  // one (false after 5 s without).
  bool round_after_post() {
    {
      std::unique_lock<std::mutex> hold(wake_lock_);
      if (!woken_.wait_for(hold, std::chrono::seconds(5), [this] { return wakes_ > wakes_seen_; })) return false;
      wakes_seen_ = wakes_;
    }
    round();
    return true;
  }

  std::atomic<double> now_{100};
  std::vector<PowerCommand> carried_out_;  // on the windows' thread
  std::mutex wake_lock_;
  std::condition_variable woken_;
  int wakes_ = 0, wakes_seen_ = 0;
  RecordingSurface surface_;
  StudentScreen screen_{[this](PowerCommand c) { carried_out_.push_back(c); }, [this] { return now_.load(); }, 0.5,
                        [this] {
                          std::lock_guard<std::mutex> hold(wake_lock_);
                          ++wakes_;
                          woken_.notify_all();
                        }};
};

// --- the consent question -------------------------------------------------

enum class Then { click_allow, click_refuse, console_gives_up, deadline_passes, desktop_closes, allow_then_deadline,
                  refuse_then_console_gives_up };

struct ConsentCase {
  const char* description;
  Then then;
  ConsentAnswer answer;
};

class ConsentQuestion : public StudentScreenTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(ConsentQuestion, IsAnsweredOnceAndThenTakenAway) {
  std::atomic<bool> gave_up{false};
  auto answer = std::async(std::launch::async, [&] {
    return screen_.ask_consent("Deskmora v1.0.4", 130, [&] { return gave_up.load(); });
  });
  // A test that fails half-way still lets the question end.
  struct GiveUp {
    std::atomic<bool>& flag;
    ~GiveUp() { flag = true; }
  } give_up_at_the_end{gave_up};
  ASSERT_TRUE(round_after_post());
  RecordingSurface::Shown* question = surface_.only(PanelKind::consent);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->text, "Deskmora v1.0.4 ขอควบคุมเมาส์และคีย์บอร์ดของเครื่องนี้\nอนุญาตหรือไม่?");
  EXPECT_EQ(question->place, (PanelPlace{560, PanelPlace::Row::middle, 0}));
  ASSERT_EQ(question->buttons.size(), 2u);
  EXPECT_EQ(question->buttons[0].label, "อนุญาต");
  EXPECT_EQ(question->buttons[1].label, "ไม่อนุญาต");
  switch (GetParam().then) {
    case Then::click_allow:
      question->buttons[0].pressed();
      break;
    case Then::click_refuse:
      question->buttons[1].pressed();
      break;
    case Then::console_gives_up:
      gave_up = true;
      break;
    case Then::deadline_passes:
      now_ = 130;
      break;
    case Then::desktop_closes:
      screen_.stop();
      break;
    case Then::allow_then_deadline:
      question->buttons[0].pressed();
      now_ = 130;
      break;
    case Then::refuse_then_console_gives_up:
      question->buttons[1].pressed();
      gave_up = true;
      break;
  }
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(answer.get(), GetParam().answer);
  // The question goes at the windows' next round.
  round();
  EXPECT_TRUE(surface_.panels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConsentQuestion,
    ::testing::Values(ConsentCase{"TheStudentAllows", Then::click_allow, ConsentAnswer::granted},
                      ConsentCase{"TheStudentRefuses", Then::click_refuse, ConsentAnswer::denied},
                      ConsentCase{"TheConsoleHangsUp", Then::console_gives_up, ConsentAnswer::withdrawn},
                      ConsentCase{"NobodyAnswersInTime", Then::deadline_passes, ConsentAnswer::closed},
                      ConsentCase{"TheDesktopCloses", Then::desktop_closes, ConsentAnswer::gone},
                      ConsentCase{"AClickBeforeTheDeadlineStands", Then::allow_then_deadline, ConsentAnswer::granted},
                      ConsentCase{"AClickBeforeTheConsoleHangsUpStands", Then::refuse_then_console_gives_up,
                                  ConsentAnswer::denied}),
    [](const auto& row) { return std::string(row.param.description); });

TEST_F(StudentScreenTest, AQuestionAlreadyPastItsDeadlineIsClosedEvenWhenTheConsoleHasGoneToo) {
  now_ = 130;
  EXPECT_EQ(screen_.ask_consent("Deskmora v1.0.4", 130, [] { return true; }), ConsentAnswer::closed);
  round();
  EXPECT_TRUE(surface_.panels.empty());
}

TEST_F(StudentScreenTest, QuestionsAskedOneAfterAnotherStandApartAndStartOverAfterFive) {
  std::vector<int> downs;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(screen_.ask_consent("ครู", 1e9, [] { return true; }), ConsentAnswer::withdrawn);
    round();
  }
  for (const RecordingSurface::Shown& s : surface_.opened) downs.push_back(s.place.down);
  EXPECT_EQ(downs, (std::vector<int>{0, 40, 80, 120, 160, 0, 40}));
  EXPECT_TRUE(surface_.panels.empty());
}

// --- the lock -------------------------------------------------------------

struct LockStep {
  double at;
  enum { lock, unlock, look } what;
  const char* text;
  double seconds;
  const char* covered;  // what covers the screen after the step; nullptr: nothing
};

struct LockCase {
  const char* description;
  std::vector<LockStep> steps;
};

class Lock : public StudentScreenTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(Lock, CoversTheScreenUntilItsTimeOrAnUnlock) {
  for (const LockStep& step : GetParam().steps) {
    now_ = step.at;
    if (step.what == LockStep::lock) screen_.lock(step.text, step.seconds);
    if (step.what == LockStep::unlock) screen_.unlock();
    round();
    const std::string expected = step.covered != nullptr ? step.covered : "(nothing)";
    EXPECT_EQ(surface_.covered.value_or("(nothing)"), expected) << "at " << step.at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Times, Lock,
    ::testing::Values(
        LockCase{"LiftsItselfWhenItsDurationEnds",
                 {{100, LockStep::lock, "พัก", 30, "พัก"},
                  {129.9, LockStep::look, nullptr, 0, "พัก"},
                  {130, LockStep::look, nullptr, 0, nullptr}}},
        LockCase{"AnUnlockLiftsItAtOnce",
                 {{100, LockStep::lock, "พัก", 300, "พัก"}, {101, LockStep::unlock, nullptr, 0, nullptr}}},
        LockCase{"ALockWhileLockedTakesTheNewTextAndTime",
                 {{100, LockStep::lock, "พัก", 30, "พัก"},
                  {120, LockStep::lock, "สอบ", 30, "สอบ"},
                  {140, LockStep::look, nullptr, 0, "สอบ"},
                  {150, LockStep::look, nullptr, 0, nullptr}}},
        LockCase{"AShorterLockWhileLockedEndsSooner",
                 {{100, LockStep::lock, "พัก", 300, "พัก"},
                  {110, LockStep::lock, "พัก", 5, "พัก"},
                  {115, LockStep::look, nullptr, 0, nullptr}}},
        LockCase{"AnUnlockWhileUnlockedChangesNothing",
                 {{100, LockStep::unlock, nullptr, 0, nullptr}, {101, LockStep::lock, "พัก", 30, "พัก"}}}),
    [](const auto& row) { return std::string(row.param.description); });

TEST_F(StudentScreenTest, TheLockIsUncoveredOnceWhetherItEndsByTimeOrByUnlock) {
  screen_.lock("พัก", 30);
  round();
  now_ = 130;
  screen_.unlock();
  round();
  round();
  EXPECT_EQ(surface_.uncovers, 1);
}

// --- the power warning ----------------------------------------------------

struct PowerCase {
  PowerCommand command;
  const char* first_words;
};

class PowerWarning : public StudentScreenTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerWarning, CountsDownFifteenSecondsThenCarriesTheCommandOutOnce) {
  const std::string words = GetParam().first_words;
  auto text = [&](int seconds) { return words + std::to_string(seconds) + " วินาที\nโปรดบันทึกงานของคุณ"; };
  screen_.warn_power(GetParam().command);
  round();
  RecordingSurface::Shown* warning = surface_.only(PanelKind::power);
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->text, text(15));
  EXPECT_EQ(warning->place, (PanelPlace{560, PanelPlace::Row::middle, 0}));
  EXPECT_TRUE(warning->buttons.empty());
  for (const double at : {100.5, 101.0, 101.2, 113.9, 114.0}) {
    now_ = at;
    round();
  }
  EXPECT_EQ(surface_.texts_set, (std::vector<std::string>{text(14), text(2), text(1)}));
  EXPECT_TRUE(carried_out_.empty());
  now_ = 100 + POWER_WARNING_SECONDS;
  round();
  EXPECT_EQ(carried_out_, std::vector<PowerCommand>{GetParam().command});
  EXPECT_TRUE(surface_.panels.empty());
  now_ = 200;
  round();
  EXPECT_EQ(carried_out_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Commands, PowerWarning,
                         ::testing::Values(PowerCase{PowerCommand::restart, "เครื่องจะรีสตาร์ตใน "},
                                           PowerCase{PowerCommand::shutdown, "เครื่องจะปิดใน "}),
                         [](const auto& row) { return std::string(lan_protocol::power_command_name(row.param.command)); });

TEST_F(StudentScreenTest, ANewPowerWarningReplacesTheOneCountingDown) {
  screen_.warn_power(PowerCommand::restart);
  round();
  now_ = 110;
  screen_.warn_power(PowerCommand::shutdown);
  round();
  EXPECT_EQ(surface_.only(PanelKind::power)->text, "เครื่องจะปิดใน 15 วินาที\nโปรดบันทึกงานของคุณ");
  now_ = 115;
  round();
  EXPECT_TRUE(carried_out_.empty());
  now_ = 125;
  round();
  EXPECT_EQ(carried_out_, std::vector<PowerCommand>{PowerCommand::shutdown});
  EXPECT_EQ(surface_.opened.size(), 1u);
}

// --- the message and the session mark -------------------------------------

TEST_F(StudentScreenTest, ANewMessageReplacesTheOneShownAndItsCloseButtonTakesItAwayAfterward) {
  screen_.show_message("สวัสดีนักเรียน");
  screen_.show_message("ส่งงานภายในวันนี้");
  round();
  RecordingSurface::Shown* message = surface_.only(PanelKind::message);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text, "ส่งงานภายในวันนี้");
  EXPECT_EQ(message->place, (PanelPlace{640, PanelPlace::Row::upper_half, 0}));
  ASSERT_EQ(message->buttons.size(), 1u);
  EXPECT_EQ(message->buttons[0].label, "ปิด");
  // Pressed inside the panel's own event handling: it must not go there.
  message->buttons[0].pressed();
  EXPECT_EQ(surface_.panels.size(), 1u);
  round();
  EXPECT_TRUE(surface_.panels.empty());
  screen_.show_message("อีกข้อความ");
  round();
  EXPECT_EQ(surface_.opened.size(), 2u);
}

TEST_F(StudentScreenTest, TheSessionMarkNamesTheTeacherAndItsButtonEndsTheSession) {
  int ended = 0;
  screen_.show_session_mark("Deskmora v1.0.4", [&] { ++ended; });
  round();
  RecordingSurface::Shown* mark = surface_.only(PanelKind::mark);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->text, "ครูกำลังควบคุมเครื่องนี้ (Deskmora v1.0.4)");
  EXPECT_EQ(mark->place, (PanelPlace{520, PanelPlace::Row::top, 0}));
  ASSERT_EQ(mark->buttons.size(), 1u);
  EXPECT_EQ(mark->buttons[0].label, "หยุดการควบคุม");
  mark->buttons[0].pressed();
  EXPECT_EQ(ended, 1);
  screen_.hide_session_mark();
  round();
  EXPECT_TRUE(surface_.panels.empty());
}

TEST_F(StudentScreenTest, ANewSessionMarkReplacesTheOneShown) {
  screen_.show_session_mark("ครู ก", [] {});
  screen_.show_session_mark("ครู ข", [] {});
  round();
  EXPECT_EQ(surface_.only(PanelKind::mark)->text, "ครูกำลังควบคุมเครื่องนี้ (ครู ข)");
}

// --- staying on top -------------------------------------------------------

TEST_F(StudentScreenTest, WhatIsShownIsRaisedAgainOnItsRhythmAndAtOnceWhenAWindowAppears) {
  struct Round {
    double at;
    bool appeared;
    int raises;  // after the round
  };
  const Round rounds[] = {{100, false, 1}, {100.3, false, 1}, {100.5, false, 2},
                          {100.6, true, 3}, {100.9, false, 3}, {101.1, false, 4}};
  for (const Round& r : rounds) {
    now_ = r.at;
    round(r.appeared);
    EXPECT_EQ(surface_.raises, r.raises) << "at " << r.at;
  }
  // A lock goes over what is there at once.
  screen_.lock("พัก", 30);
  round();
  EXPECT_EQ(surface_.raises, 5);
}

}  // namespace
}  // namespace agent
