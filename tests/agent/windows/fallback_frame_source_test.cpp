// The choice between a preferred frame source and the sure one, over
// sources the test scripts and a clock it sets: what each grab is served
// from when the preferred one is missing, fails at start, fails once, is
// lost, or keeps failing and then recovers; and how long the sure one
// serves after each failure.
#include "agent/windows/fallback_frame_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace agent::windows {
namespace {

// What the preferred source does when it is opened, or asked for a frame.
enum class Then { ok, unavailable, fails, lost };

void act(Then then, const char* call) {
  switch (then) {
    case Then::ok: return;
    case Then::unavailable: throw CaptureUnavailable(std::string(call) + ": not implemented");
    case Then::fails: throw std::runtime_error(std::string(call) + ": access denied");
    case Then::lost: throw CaptureLost(std::string(call) + ": access lost");
  }
}

// Every frame is filled with its source's own byte, so the test sees which
// source a grab's pixels came from.
constexpr std::uint8_t PREFERRED = 0xd1, FALLBACK = 0x6d;

struct Script {
  std::deque<Then> opens, grabs;
  int opened = 0;
  int unscripted = 0;  // calls the script did not expect

  Then next(std::deque<Then>& queue) {
    if (queue.empty()) {
      ++unscripted;
      return Then::ok;
    }
    const Then then = queue.front();
    queue.pop_front();
    return then;
  }
};

// The fallback lists two monitors, the preferred source only the first.
class FilledFrames final : public FrameSource {
 public:
  FilledFrames(std::uint8_t fill, Script* script) : fill_(fill), script_(script) {}
  std::vector<MonitorArea> monitors() override {
    if (script_ != nullptr) return {{0, 0, 8, 4, true}};
    return {{0, 0, 8, 4, true}, {8, 0, 4, 4, false}};
  }
  BgrxFrame grab(const MonitorArea& area) override {
    if (script_ != nullptr) act(script_->next(script_->grabs), "AcquireNextFrame");
    pixels_.assign(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 4, fill_);
    return BgrxFrame{pixels_.data(), area.width, area.height, area.width * 4};
  }

 private:
  std::uint8_t fill_;
  Script* script_;
  std::vector<std::uint8_t> pixels_;
};

struct Fixture {
  Script script;
  double now = 100;
  std::vector<std::string> notes;
  FallbackFrameSource source{
      [this]() -> std::unique_ptr<FrameSource> {
        act(script.next(script.opens), "DuplicateOutput");
        ++script.opened;
        return std::make_unique<FilledFrames>(PREFERRED, &script);
      },
      std::make_unique<FilledFrames>(FALLBACK, nullptr), [this] { return now; },
      [this](FallbackFrameSource::Served served, const std::string& why) {
        notes.push_back(served == FallbackFrameSource::Served::preferred ? "preferred" : "fallback: " + why);
      }};
};

enum class From { preferred, fallback };

struct Step {
  double at;  // seconds after the first grab
  std::vector<Then> opens, grabs;  // what the preferred source does in this grab (nothing: it is not asked)
  From from;
  int opened;  // preferred sources opened so far
};

struct Case {
  const char* name;
  const char* description;
  std::vector<Step> steps;
};

using O = Then;
const From P = From::preferred, F = From::fallback;

const Case CASES[] = {
    {"Unavailable", "unavailable: the system has none, so it is never asked again",
     {{0, {O::unavailable}, {}, F, 0}, {5, {}, {}, F, 0}, {3600, {}, {}, F, 0}}},
    {"CannotDuplicate", "opens but cannot duplicate (Wine): never asked again",
     {{0, {O::ok}, {O::unavailable}, F, 1}, {1, {}, {}, F, 1}, {3600, {}, {}, F, 1}}},
    {"FailsAtStart", "fails at start: the fallback serves for a second, then the preferred one opens",
     {{0, {O::fails}, {}, F, 0}, {0.5, {}, {}, F, 0}, {1, {O::ok}, {O::ok}, P, 1}, {1.1, {}, {O::ok}, P, 1}}},
    {"FailsOnceMidRun", "fails once mid-run: the fallback for that grab and a second, then the same source again",
     {{0, {O::ok}, {O::ok}, P, 1},
      {2, {}, {O::fails}, F, 1},
      {2.9, {}, {}, F, 1},
      {3, {}, {O::ok}, P, 1},
      {3.1, {}, {O::ok}, P, 1}}},
    {"AccessLost", "access lost: opened again and asked again in the same grab",
     {{0, {O::ok}, {O::ok}, P, 1}, {2, {O::ok}, {O::lost, O::ok}, P, 2}, {2.1, {}, {O::ok}, P, 2}}},
    {"LostAgainRightAfterOpening", "lost again right after opening: the fallback for a second, then a fresh source",
     {{0, {O::ok}, {O::ok}, P, 1},
      {2, {O::ok}, {O::lost, O::lost}, F, 2},
      {2.5, {}, {}, F, 2},
      {3, {O::ok}, {O::ok}, P, 3}}},
    {"LostOnTheSecureDesktop", "lost and cannot open again (the secure desktop): the fallback until it can",
     {{0, {O::ok}, {O::ok}, P, 1},
      {2, {O::fails}, {O::lost}, F, 1},
      {3, {O::fails}, {}, F, 1},
      {5, {O::ok}, {O::ok}, P, 2}}},
    {"LostThenUnavailable", "lost, then the system no longer has it (a remote session): never asked again",
     {{0, {O::ok}, {O::ok}, P, 1}, {2, {O::unavailable}, {O::lost}, F, 1}, {3600, {}, {}, F, 1}}},
    {"RecoversAfterFailures", "recovers: each failure in a row doubles the wait, and one good grab starts it over",
     {{0, {O::fails}, {}, F, 0},
      {1, {O::fails}, {}, F, 0},
      {2.9, {}, {}, F, 0},
      {3, {O::fails}, {}, F, 0},
      {6.9, {}, {}, F, 0},
      {7, {O::ok}, {O::ok}, P, 1},
      {8, {}, {O::fails}, F, 1},
      {8.9, {}, {}, F, 1},
      {9, {}, {O::ok}, P, 1}}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FallbackFrameSourceCases : public testing::TestWithParam<Case> {};

TEST_P(FallbackFrameSourceCases, ServesEachGrabFromTheSourceItShould) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.description);
  Fixture f;
  const double start = f.now;
  const MonitorArea area{0, 0, 8, 4, true};
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.at) + " s");
    f.now = start + s.at;
    f.script.opens.assign(s.opens.begin(), s.opens.end());
    f.script.grabs.assign(s.grabs.begin(), s.grabs.end());
    const BgrxFrame frame = f.source.grab(area);
    EXPECT_EQ(frame.pixels[0], s.from == P ? PREFERRED : FALLBACK);
    EXPECT_EQ(f.source.last_served() == FallbackFrameSource::Served::preferred, s.from == P);
    EXPECT_TRUE(f.script.opens.empty() && f.script.grabs.empty()) << "the preferred source was asked less than scripted";
    EXPECT_EQ(f.script.unscripted, 0) << "the preferred source was asked more than scripted";
    EXPECT_EQ(f.script.opened, s.opened);
    f.script.unscripted = 0;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FallbackFrameSourceCases, testing::ValuesIn(CASES),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FallbackFrameSource, TheWaitAfterFailuresStopsGrowing) {
  Fixture f;
  const MonitorArea area{0, 0, 8, 4, true};
  const double start = f.now;
  double tried = start;
  std::vector<double> waits;
  // Every grab in steps of a tenth of a second for ten minutes; each time
  // the preferred source is asked, it fails to open.
  for (int tenth = 0; tenth <= 6000; ++tenth) {
    f.now = start + tenth / 10.0;
    f.script.opens = {O::fails};
    f.source.grab(area);
    if (f.script.opens.empty()) {
      if (tenth > 0) waits.push_back(f.now - tried);
      tried = f.now;
    }
    EXPECT_EQ(f.source.last_served(), FallbackFrameSource::Served::fallback);
  }
  ASSERT_GE(waits.size(), 8U);
  const std::vector<double> first{1, 2, 4, 8, 16, 30, 30};
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(waits[i], first[i], 0.05) << "wait " << i;
  for (double w : waits) EXPECT_LE(w, FallbackFrameSource::LAST_WAIT_SECONDS + 0.05);
}

TEST(FallbackFrameSource, MonitorsAreTheFallbacksWhicheverSourceServes) {
  Fixture f;
  f.script.opens = {O::ok};
  f.script.grabs = {O::ok};
  f.source.grab({0, 0, 8, 4, true});
  ASSERT_EQ(f.source.last_served(), FallbackFrameSource::Served::preferred);
  const std::vector<MonitorArea> monitors = f.source.monitors();
  ASSERT_EQ(monitors.size(), 2U);
  EXPECT_EQ(monitors[1].x, 8);
  EXPECT_EQ(f.script.unscripted, 0);
}

TEST(FallbackFrameSource, TellsOfEachChangeOfSourceOnceWithItsReason) {
  Fixture f;
  const MonitorArea area{0, 0, 8, 4, true};
  f.script.opens = {O::ok};
  f.script.grabs = {O::ok, O::ok, O::fails};
  for (int i = 0; i < 3; ++i) f.source.grab(area);
  f.now += 0.5;
  f.source.grab(area);
  f.now += 1;
  f.script.grabs = {O::ok};
  f.source.grab(area);
  const std::vector<std::string> expected{"preferred", "fallback: AcquireNextFrame: access denied", "preferred"};
  EXPECT_EQ(f.notes, expected);
  EXPECT_EQ(f.source.why_fallback(), "");
}

}  // namespace
}  // namespace agent::windows
