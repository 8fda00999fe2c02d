// The real console (build/deskmora) against the real deskmora-agent on one
// Xvfb desktop that shows a known picture: the agent is found, its card
// names it, and the card's thumbnail shows the desktop's colours.
#include <gtest/gtest.h>

#include "e2e/monitoring/console_process.h"

#include <chrono>
#include <sstream>

#include "agent/x11/x11_test_desktop.h"
#include "agent_process.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned long RED = 0xd02020, GREEN = 0x20b040, BLUE = 0x2040d0, YELLOW = 0xe0d020;
constexpr int DISCOVERY_PORT = 48121;

class ConsoleAgentTest : public e2e::ConsoleProcessTest {};

// "r g b" of the photo shown on the card of `computer` at a fraction of its
// size, or nothing while it shows none.
std::optional<std::array<int, 3>> card_pixel(e2e::ConsoleWatcher& watcher, const std::string& computer, double fx,
                                             double fy) {
  std::ostringstream script;
  script << "foreach c [winfo children .cards.view.content] {\n"
            "  if {![winfo exists $c.meta] || [string first {" << computer << "} [$c.meta cget -text]] != 0} continue\n"
            "  if {[$c.picture cget -compound] ne \"none\"} { return {} }\n"
            "  set img [$c.picture cget -image]\n"
            "  return [$img get [expr {int([image width $img] * " << fx << ")}] [expr {int([image height $img] * "
         << fy << ")}]]\n"
            "}\n"
            "return {}\n";
  std::optional<std::string> reply = watcher.run(script.str());
  if (!reply || reply->empty()) return std::nullopt;
  std::istringstream in(*reply);
  std::array<int, 3> rgb{};
  in >> rgb[0] >> rgb[1] >> rgb[2];
  if (!in) return std::nullopt;
  return rgb;
}

bool near(const std::array<int, 3>& got, unsigned long want) {
  const int r = static_cast<int>((want >> 16) & 255), g = static_cast<int>((want >> 8) & 255),
            b = static_cast<int>(want & 255);
  return std::abs(got[0] - r) + std::abs(got[1] - g) + std::abs(got[2] - b) <= 40;
}

TEST_F(ConsoleAgentTest, TheCardOfTheRealAgentShowsTheStudentsDesktop) {
  agent::x11::testing::TestDesktop desktop;
  const int w = desktop.width(), h = desktop.height();
  desktop.fill(0, 0, w / 2, h / 2, RED);
  desktop.fill(w / 2, 0, w - w / 2, h / 2, GREEN);
  desktop.fill(0, h / 2, w / 2, h - h / 2, BLUE);
  desktop.fill(w / 2, h / 2, w - w / 2, h - h / 2, YELLOW);
  const std::string hash = agent_e2e::key_hash("console and real agent");
  agent_e2e::AgentProcess agent(hash, DISCOVERY_PORT + 1, DISCOVERY_PORT);
  const std::string data_root = prepare_data(hash, DISCOVERY_PORT);

  e2e::ConsoleWatcher watcher;
  e2e::Child console({e2e::console_binary()}, data_root, (work_ / "console.err").string(), {e2e::ALLOW_SEND});
  ASSERT_GT(console.pid(), 0);
  watcher.watch(console.pid());
  // The console's own window sits at the top left of the same screen; the
  // bottom right of the desktop stays the agent's known picture.
  std::optional<std::array<int, 3>> pixel;
  const auto started = e2e::Clock::now();
  while (e2e::Clock::now() - started < 15s && !(pixel && near(*pixel, YELLOW))) {
    std::this_thread::sleep_for(200ms);
    pixel = card_pixel(watcher, "LAB-X11", 0.9, 0.9);
  }
  ASSERT_TRUE(pixel) << e2e::read_file(work_ / "console.err");
  EXPECT_TRUE(near(*pixel, YELLOW)) << (*pixel)[0] << " " << (*pixel)[1] << " " << (*pixel)[2];
  std::optional<e2e::ConsoleView> view = watcher.look();
  ASSERT_TRUE(view);
  ASSERT_EQ(view->cards.size(), 1u);
  EXPECT_EQ(view->cards[0].meta.rfind("LAB-X11", 0), 0u) << view->cards[0].meta;
}

}  // namespace
