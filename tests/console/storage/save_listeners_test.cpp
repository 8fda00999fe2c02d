// The store tells its listeners of every save that reached the disk, and of
// no other, for as long as their watches live.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/storage/classroom_store.h"
#include "console/storage/save_listeners.h"
#include "storage_test_support.h"

namespace deskmora {
namespace {

using storage_test::FailingOps;
using storage_test::FaultAt;
using storage_test::ScratchDir;

TEST(SaveListenersTest, HearOnlySavesThatWroteTheDocument) {
  ScratchDir dir;
  // The test keeps its own pointer to the operations, so it can change the fault after the store
  // has been built with them.
  auto ops = std::make_shared<FailingOps>();
  StoreOptions options;
  options.file_ops = ops;
  ClassroomStore store(dir.path(), options);
  int heard = 0;
  SaveWatch watch = store.watch_saves([&] { ++heard; });
  // `heard_after` is a running total. The third step expects 1, not 3: the two failed saves are
  // not announced late.
  const struct {
    const char* description;
    FaultAt fault;
    int heard_after;
  } steps[] = {
      {"a save that fails at the rename", FaultAt::rename, 0},
      {"a save that fails at the flush", FaultAt::sync, 0},
      {"the next save that succeeds", FaultAt::none, 1},
      {"another one", FaultAt::none, 2},
  };
  for (const auto& step : steps) {
    ops->fault = step.fault;
    try {
      // Each step saves the same empty layout, so the last one shows that a save is heard even
      // when the layout is unchanged.
      store.save_layout("school|lab 1", 2, 2, TextMap());
    } catch (const std::filesystem::filesystem_error&) {
      // A throw is acceptable only in a step that set a fault.
      EXPECT_NE(step.fault, FaultAt::none) << step.description;
    }
    EXPECT_EQ(heard, step.heard_after) << step.description;
  }
}

TEST(SaveListenersTest, AWatchKeepsItsListenerForItsLifeOnly) {
  SaveListeners listeners;
  std::vector<std::string> heard;
  std::optional<SaveWatch> first = listeners.add([&] { heard.push_back("first"); });
  SaveWatch second = listeners.add([&] { heard.push_back("second"); });
  listeners.notify();
  // Listeners are called in the order they were added.
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));

  // Moved, the registration goes along; the moved-from watch removes nothing.
  SaveWatch moved = std::move(second);
  { SaveWatch emptied = std::move(moved); moved = std::move(emptied); }
  heard.clear();
  listeners.notify();
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));

  // Destroying a watch removes its listener. The second one stays, since its registration now
  // lives in `moved`.
  first.reset();
  heard.clear();
  listeners.notify();
  EXPECT_EQ(heard, (std::vector<std::string>{"second"}));
}

// The first callback drops the second watch before that listener's turn, then its own. The first
// round must therefore skip "second", and the next round finds nobody, which leaves a single
// "first" in the list.
TEST(SaveListenersTest, AListenerMayRemoveAnotherOrItself) {
  SaveListeners listeners;
  std::vector<std::string> heard;
  // Declared ahead of the first listener because that callback captures it by reference, before it
  // holds a watch.
  std::optional<SaveWatch> second;
  std::optional<SaveWatch> first = listeners.add([&] {
    heard.push_back("first");
    second.reset();
    // This ends the registration whose callback is still running, so notify has to cope with its
    // listeners changing during the call.
    first.reset();
  });
  second = listeners.add([&] { heard.push_back("second"); });
  listeners.notify();
  listeners.notify();
  EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
}

TEST(SaveListenersTest, AWatchMayOutliveItsStore) {
  std::optional<SaveListeners> listeners(std::in_place);
  int heard = 0;
  SaveWatch watch = listeners->add([&] { ++heard; });
  // Ends the listeners' life while `watch` still exists. The watch's own destructor runs at the
  // end of the test and must not reach into the destroyed object.
  listeners.reset();
  EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace deskmora
