// The thumbnail cycle in the real window: who is asked, how, one request per
// computer at a time, and what arriving pictures and failures do to a card.
#include <set>

#include "support/console_fixture.h"

namespace deskmora::testing {
namespace {

TEST_F(ConsoleTest, AsksComputersSeenWithin12SecondsInclusiveForA640PxQuality50Picture) {
  open_window_with_key();
  const DeviceRecord fresh = make_device(1, now - 12.0);
  const DeviceRecord old = make_device(2, now - 12.5);
  const DeviceRecord recent = make_device(3, now - 0.5);
  window->apply_devices({fresh, old, recent});
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  std::vector<ScreenRequest> requests = network.requests();
  std::set<DeviceKey> asked;
  for (const ScreenRequest& request : requests) {
    asked.insert(request.key);
    EXPECT_EQ(request.width, 640);
    EXPECT_EQ(request.quality, 50);
    EXPECT_EQ(request.access_key_hash, TEST_KEY_HASH);
  }
  // Each once; in which order their workers reach the network is the
  // threads' business.
  EXPECT_EQ(asked, (std::set<DeviceKey>{fresh.key(), recent.key()}));
  EXPECT_EQ(requests.size(), 2u);
  // The old computer's card stays until tracking removes it.
  EXPECT_EQ((card_of(old.key()) != nullptr ? 1u : 0u), 1u);
  EXPECT_EQ((entry(fresh.key()) != nullptr && entry(fresh.key())->screen.source() ? 1u : 0u), 1u);
  EXPECT_EQ((entry(old.key()) != nullptr && entry(old.key())->screen.source() ? 1u : 0u), 0u);
}

TEST_F(ConsoleTest, ARequestInFlightIsNotAskedAgainHoweverManyCyclesPass) {
  open_window_with_key();
  const DeviceRecord slow = make_device(1, now);
  const DeviceRecord quick = make_device(2, now);
  network.set_screen(slow.key(), {ScreenAnswer::Kind::held, {}});
  window->apply_devices({slow, quick});
  for (int cycle = 0; cycle < 5; ++cycle) {
    window->refresh_thumbnails();
    ASSERT_TRUE(drain_until([&] { return !entry(quick.key())->screen.pending(); }));
  }
  EXPECT_EQ(network.requests_for(slow.key()), 1);
  EXPECT_EQ(network.requests_for(quick.key()), 5) << "the others are asked every cycle";
  EXPECT_EQ(network.max_in_flight(), 1);
  EXPECT_EQ((entry(slow.key()) != nullptr && entry(slow.key())->screen.pending() ? 1u : 0u), 1u);

  // Once its answer is handled it is asked again.
  network.set_screen(slow.key(), {});
  network.release(slow.key());
  ASSERT_TRUE(drain_until([&] { return !entry(slow.key())->screen.pending(); }));
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  EXPECT_EQ(network.requests_for(slow.key()), 2);
}

TEST_F(ConsoleTest, TheSamePictureAgainWakesNoDrainAndIsTakenByTheNextRoundOrTheClocksTick) {
  const DeviceRecord still = make_device(1, now);
  network.set_devices({still});
  open_window_with_key();
  window->apply_devices({still});
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done()) << "a new picture is shown at once";

  // The same bytes again: the answer waits in the queue, no drain asked for.
  window->refresh_thumbnails();
  ASSERT_TRUE(pump_until([&] { return events.size() == 1; }));
  EXPECT_TRUE(events.unannounced());
  EXPECT_TRUE(entry(still.key())->screen.pending());
  // The next round takes it before it looks whom to ask, so a still screen
  // is asked every round.
  window->refresh_thumbnails();
  ASSERT_TRUE(pump_until([&] { return network.requests_for(still.key()) == 3; }));
  // The clock's next tick takes the one after.
  ASSERT_TRUE(pump_until([&] { return events.size() == 1; }));
  timers.advance(1000ms);
  EXPECT_FALSE(entry(still.key())->screen.pending());
  EXPECT_TRUE(card_of(still.key())->picture().photo);
}

TEST_F(ConsoleTest, APictureArrivingAfterItsComputerWasRemovedIsDropped) {
  open_window_with_key();
  const DeviceRecord leaving = make_device(1, now);
  network.set_screen(leaving.key(), {ScreenAnswer::Kind::held, {}});
  window->apply_devices({leaving});
  window->refresh_thumbnails();
  ASSERT_TRUE(pump_until([&] { return network.requests_for(leaving.key()) == 1; }));

  now += 26.0;
  window->apply_devices({});
  ASSERT_EQ((card_of(leaving.key()) != nullptr ? 1u : 0u), 0u);
  EXPECT_EQ((entry(leaving.key()) != nullptr && entry(leaving.key())->screen.pending() ? 1u : 0u), 0u);

  network.release(leaving.key());
  ASSERT_TRUE(drain_until([&] { return events.size() == 0; }));
  EXPECT_EQ((card_of(leaving.key()) != nullptr ? 1u : 0u), 0u);
  EXPECT_EQ((entry(leaving.key()) != nullptr && entry(leaving.key())->screen.source() ? 1u : 0u), 0u);
  EXPECT_FALSE((entry(leaving.key()) != nullptr));
}

TEST_F(ConsoleTest, BytesThatDoNotDecodeLeaveTheCardsPictureAndStatus) {
  open_window_with_key();
  const DeviceRecord device = make_device(1, now);
  const DeviceKey key = device.key();
  network.set_screen(key, {ScreenAnswer::Kind::picture, solid_jpeg(320, 180, 30)});
  window->apply_devices({device});
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  ASSERT_EQ((entry(key) != nullptr && entry(key)->screen.source() ? 1u : 0u), 1u);
  ThumbnailSource first = entry(key)->screen.source();
  EXPECT_EQ(ui::jpeg_size(*first), (ui::Size{320, 180}));
  const std::string status = status_of(key);

  // Through the cycle (decoded on the worker) and straight through
  // apply_thumbnail (decoded on the UI thread).
  std::string truncated = solid_jpeg(320, 180, 60).substr(0, 200);
  for (const std::string& bad : {std::string("not a picture"), truncated}) {
    network.set_screen(key, {ScreenAnswer::Kind::picture, bad});
    window->refresh_thumbnails();
    ASSERT_TRUE(wait_thumbnails_done());
    deliver_picture(key, bad);
    EXPECT_EQ(entry(key)->screen.source(), first);
    EXPECT_EQ(status_of(key), status);
  }

  // A good picture replaces it and forces the card to render again.
  std::string next = solid_jpeg(200, 100, 90);
  deliver_picture(key, next);
  EXPECT_NE(entry(key)->screen.source(), first);
  EXPECT_EQ(ui::jpeg_size(*entry(key)->screen.source())->width, 200);
}

TEST_F(ConsoleTest, ThePictureIsRenderedForTheCardOffTheUiThreadAndShownAtTheAreasSize) {
  open_window_with_key();
  const DeviceRecord device = make_device(1, now);
  const DeviceKey key = device.key();
  network.set_screen(key, {ScreenAnswer::Kind::picture, solid_jpeg(640, 360, 120)});
  window->apply_devices({device});
  timers.advance(300ms);  // the first layout, so the view has its width
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  const int view_width = std::stoi(tcl(*interp, {"winfo", "width", window->grid().canvas().path()}));
  const CardLayoutMetrics metrics = card_layout_metrics(view_width, window->cards_per_row_var.get(5));
  const DeviceCard& card = *card_of(key);
  // Shown as the worker rendered it, then let go: the photo holds it.
  EXPECT_FALSE(card.picture().prepared_waiting);
  // The source is kept at the size the agent sent, for renders at other sizes.
  EXPECT_EQ(ui::jpeg_size(*entry(key)->screen.source())->width, 640);
  ASSERT_EQ((card_of(key)->picture().photo ? 1u : 0u), 1u);
  EXPECT_EQ(card_of(key)->picture().photo->size(), (ui::Size{metrics.image_width, metrics.image_height}));
  EXPECT_EQ(card.picture().size, (ui::Size{metrics.image_width, metrics.image_height}));
}

// A room larger than the view: the cards below it are out of view.
class OutOfViewTest : public ConsoleTest {
 protected:
  std::vector<DeviceRecord> open_with_room(int count) {
    std::vector<DeviceRecord> room;
    for (int i = 1; i <= count; ++i) room.push_back(make_device(i, now));
    open_window_with_key();
    window->apply_devices(room);
    timers.advance(300ms);  // the layout and its geometry pass
    return room;
  }
  ui::Size card_box() {
    const int view_width = std::stoi(tcl(*interp, {"winfo", "width", window->grid().canvas().path()}));
    const CardLayoutMetrics metrics = card_layout_metrics(view_width, window->cards_per_row_var.get(5));
    return {metrics.image_width, metrics.image_height};
  }
  // The lowest card of `room` when it is out of view, or "".
  DeviceKey first_out_of_view(const std::vector<DeviceRecord>& room) {
    DeviceKey lowest;
    int lowest_y = -1;
    for (const DeviceRecord& device : room) {
      const int y = std::stoi(card_of(device.key())->parts().frame.winfo("y"));
      if (y > lowest_y) {
        lowest_y = y;
        lowest = device.key();
      }
    }
    if (lowest.empty() || window->grid().card_in_view(*card_of(lowest), window->grid().view_span())) return {};
    return lowest;
  }
};

TEST_F(OutOfViewTest, ACardOutOfViewIsNotDecodedUntilItIsScrolledIntoView) {
  const std::vector<DeviceRecord> room = open_with_room(30);
  const DeviceKey hidden = first_out_of_view(room);
  ASSERT_FALSE(hidden.empty()) << "30 cards should not all fit in the view";
  const DeviceKey shown = room.front().key();
  network.set_screen(hidden, {ScreenAnswer::Kind::picture, solid_jpeg(640, 360, 250)});
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  const ui::Size box = card_box();

  // In view: rendered once on the worker and shown as it is.
  ASSERT_TRUE(card_of(shown)->picture().photo);
  EXPECT_EQ(card_of(shown)->picture().photo->size(), box);
  // Out of view: the bytes are kept, nothing was decoded or shown.
  ASSERT_EQ((entry(hidden) != nullptr && entry(hidden)->screen.source() ? 1u : 0u), 1u);
  EXPECT_FALSE(card_of(hidden)->picture().prepared_waiting);
  EXPECT_EQ((card_of(hidden)->picture().photo ? 1u : 0u), 0u);

  // Scrolled into view (as the scroll bar or the wheel does), it shows its
  // latest picture without waiting for the next cycle.
  tcl(*interp, {window->grid().canvas().path(), "yview", "moveto", "1"});
  ASSERT_TRUE(pump_until([&] { return (card_of(hidden)->picture().photo ? 1u : 0u) == 1; }, 1000ms));
  EXPECT_TRUE(window->grid().card_in_view(*card_of(hidden), window->grid().view_span()));
  EXPECT_EQ(card_of(hidden)->picture().photo->size(), box);
  EXPECT_EQ(card_of(hidden)->picture().size, box);
  const std::string photo = card_of(hidden)->picture().photo->name();
  const ui::Size size = card_of(hidden)->picture().photo->size();
  const std::string pixel = tcl(*interp, {photo, "get", size.width / 2, size.height / 2});
  EXPECT_EQ(pixel.substr(0, pixel.find(' ')), "250") << pixel;

  // The same screen again: nothing decoded, the card as it was.
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  EXPECT_EQ(card_of(hidden)->picture().photo->name(), photo);
  EXPECT_EQ(tcl(*interp, {photo, "get", size.width / 2, size.height / 2}), pixel);
  // A new screen is rendered on the worker, now that the card is in view.
  network.set_screen(hidden, {ScreenAnswer::Kind::picture, solid_jpeg(640, 360, 40)});
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  const std::string newer = tcl(*interp, {card_of(hidden)->picture().photo->name(), "get", size.width / 2, size.height / 2});
  EXPECT_EQ(newer.substr(0, newer.find(' ')), "40") << newer;
}

TEST_F(OutOfViewTest, ACardASearchBringsIntoViewShowsItsPicture) {
  const std::vector<DeviceRecord> room = open_with_room(30);
  const DeviceKey hidden = first_out_of_view(room);
  ASSERT_FALSE(hidden.empty());
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  ASSERT_EQ((card_of(hidden)->picture().photo ? 1u : 0u), 0u);
  window->search_var.set(entry(hidden)->record.computer_name);
  ASSERT_TRUE(pump_until([&] { return (card_of(hidden)->picture().photo ? 1u : 0u) == 1; }, 1000ms));
  EXPECT_EQ(card_of(hidden)->picture().photo->size(), card_box());
  // Cleared again, the cards that come back into view show theirs.
  window->search_var.set("");
  ASSERT_TRUE(pump_until([&] { return card_of(room.front().key())->picture().photo != nullptr; }, 1000ms));
}

TEST_F(OutOfViewTest, CorruptBytesForACardOutOfViewAreRefusedAsForOneInView) {
  const std::vector<DeviceRecord> room = open_with_room(30);
  const DeviceKey hidden = first_out_of_view(room);
  ASSERT_FALSE(hidden.empty());
  auto red_of = [&] {
    const std::string photo = card_of(hidden)->picture().photo->name();
    const ui::Size size = card_of(hidden)->picture().photo->size();
    const std::string pixel = tcl(*interp, {photo, "get", size.width / 2, size.height / 2});
    return std::stoi(pixel.substr(0, pixel.find(' ')));
  };
  // Shown once while in view.
  network.set_screen(hidden, {ScreenAnswer::Kind::picture, solid_jpeg(640, 360, 250)});
  // A request the window's own cycle made before the screen changed may
  // still be on its way: let it land first.
  ASSERT_TRUE(wait_thumbnails_done());
  tcl(*interp, {window->grid().canvas().path(), "yview", "moveto", "1"});
  timers.advance(200ms);
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  ASSERT_EQ((card_of(hidden)->picture().photo ? 1u : 0u), 1u);
  EXPECT_NEAR(red_of(), 250, 3);

  // Out of view, bytes whose header and end read but whose data is corrupt:
  // judged by the same rule as in view (a decode, at 1/8 scale), they are
  // refused and the last good picture stays the source...
  std::string corrupt = solid_jpeg(640, 360, 20);
  corrupt.insert(corrupt.size() - 40, "\xFF\xD3\x00\x11\x22");
  ASSERT_FALSE(ui::decode_jpeg(corrupt)) << "the test's bytes must not decode";
  const ThumbnailSource good = entry(hidden)->screen.source();
  tcl(*interp, {window->grid().canvas().path(), "yview", "moveto", "0"});
  timers.advance(200ms);
  ASSERT_FALSE(window->grid().card_in_view(*card_of(hidden), window->grid().view_span()));
  network.set_screen(hidden, {ScreenAnswer::Kind::picture, corrupt});
  ASSERT_TRUE(wait_thumbnails_done());
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  EXPECT_EQ(entry(hidden)->screen.source(), good);
  // ...so when the card comes into view it shows its last picture.
  tcl(*interp, {window->grid().canvas().path(), "yview", "moveto", "1"});
  timers.advance(300ms);
  ASSERT_TRUE(window->grid().card_in_view(*card_of(hidden), window->grid().view_span()));
  ASSERT_EQ((card_of(hidden)->picture().photo ? 1u : 0u), 1u);
  EXPECT_NEAR(red_of(), 250, 3);

  // The next good picture is shown.
  network.set_screen(hidden, {ScreenAnswer::Kind::picture, solid_jpeg(640, 360, 90)});
  ASSERT_TRUE(wait_thumbnails_done());
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  EXPECT_NEAR(red_of(), 90, 3);
}

TEST_F(OutOfViewTest, BadBytesForACardOutOfViewKeepItsSource) {
  const std::vector<DeviceRecord> room = open_with_room(30);
  const DeviceKey hidden = first_out_of_view(room);
  ASSERT_FALSE(hidden.empty());
  network.set_screen(hidden, {ScreenAnswer::Kind::picture, solid_jpeg(320, 180, 30)});
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  ASSERT_EQ((entry(hidden) != nullptr && entry(hidden)->screen.source() ? 1u : 0u), 1u);
  const ThumbnailSource first = entry(hidden)->screen.source();

  // Through the cycle (checked on the worker) and through apply_thumbnail.
  const std::string whole = solid_jpeg(320, 180, 60);
  const std::string truncated = whole.substr(0, whole.size() - 12);
  for (const std::string& bad : {std::string("not a picture"), truncated}) {
    SCOPED_TRACE(bad.size());
    network.set_screen(hidden, {ScreenAnswer::Kind::picture, bad});
    window->refresh_thumbnails();
    ASSERT_TRUE(wait_thumbnails_done());
    deliver_picture(hidden, bad);
    EXPECT_EQ(entry(hidden)->screen.source(), first);
  }
  ASSERT_TRUE(ui::jpeg_size(truncated)) << "the cut picture's header must still read for this test";
}

struct OfflineCase {
  const char* name;
  double age;  // when the failure is handled
  bool marked;
};

void PrintTo(const OfflineCase& row, std::ostream* out) { *out << row.name; }

class OfflineMarkTest : public ConsoleTest, public ::testing::WithParamInterface<OfflineCase> {};

TEST_P(OfflineMarkTest, AFailedRequestMarksTheCardOnlyWhenTheComputerIsMoreThan8SecondsStale) {
  const OfflineCase& row = GetParam();
  open_window_with_key();
  const DeviceRecord device = make_device(1, now - row.age);
  const DeviceKey key = device.key();
  network.set_screen(key, {ScreenAnswer::Kind::failure, {}});
  window->apply_devices({device});
  const std::string status = status_of(key);
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  ASSERT_GE(network.requests_for(key), 1);
  EXPECT_EQ(status_of(key), row.marked ? std::string("● ไม่ตอบสนอง") : status);
  // Not answering is drawn in the warning amber, never in the online green.
  EXPECT_EQ(status_colour_of(key), row.marked ? std::string(AMBER) : std::string(STATUS_TEXT));
  if (row.marked) {
    // The next discovery answer writes the normal status line again.
    now += 1.0;
    window->apply_devices({make_device(1, now)});
    EXPECT_EQ(status_of(key), status);
    EXPECT_EQ(status_colour_of(key), STATUS_TEXT);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, OfflineMarkTest,
                         ::testing::Values(OfflineCase{"seen_5s_ago", 5.0, false},
                                           OfflineCase{"seen_exactly_8s_ago", 8.0, false},
                                           OfflineCase{"seen_9s_ago", 9.0, true},
                                           OfflineCase{"seen_12s_ago", 12.0, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ConsoleTest, AFailureForAComputerNoLongerInTheTableChangesNothing) {
  open_window_with_key();
  events.push(ThumbnailErrorEvent{DeviceKey("10.9.9.9:47832"), "gone"});
  events.push(prepare_thumbnail(window->classroom().pictures(), DeviceKey("10.9.9.9:47832"), solid_jpeg(64, 36, 10), {}));
  ASSERT_TRUE(drain_until([&] { return events.size() == 0; }));
  EXPECT_EQ(card_count(), 0u);
  EXPECT_EQ(window->classroom().devices().size(), 0u);
}

TEST_F(ConsoleTest, TheCycleRunsByItselfAndFillsEveryFreshCard) {
  std::vector<DeviceRecord> room;
  for (int i = 1; i <= 6; ++i) room.push_back(make_device(i, now));
  network.set_devices(room);
  open_window_with_key();
  // Discovery at 250 ms, the first cycle at 500 ms, the next 2 s later: the
  // cards of the first round are filled by the next cycle.
  auto filled = [&] {
    std::size_t count = 0;
    for (const auto& [key, held] : window->classroom().devices()) count += held.screen.source() ? 1 : 0;
    return count;
  };
  timers.advance(300ms);
  ASSERT_TRUE(drain_until([&] { return card_count() == room.size(); }));
  timers.advance(2200ms);
  ASSERT_TRUE(wait_thumbnails_done());
  EXPECT_EQ(filled(), room.size());
  for (const DeviceRecord& device : room) EXPECT_NE(card_of(device.key()), nullptr);
  EXPECT_EQ(network.max_in_flight(), 1);
}

}  // namespace
}  // namespace deskmora::testing
