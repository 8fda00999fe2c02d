// The pictures a window keeps: a kept picture is rendered again at its
// card's size whenever that changes, in view or not, and the kept sources
// stay within their budget, the cards nearest the view keeping theirs.
#include <string>
#include <vector>

#include "support/console_fixture.h"

namespace deskmora::testing {
namespace {

// A valid JPEG of `size` bytes: padding segments after its start marker.
std::string padded(std::string jpeg, std::size_t size) {
  std::string padding;
  while (jpeg.size() + padding.size() + 4 <= size) {
    const std::size_t room = size - jpeg.size() - padding.size();
    const std::size_t segment = std::min<std::size_t>(room, 65537);
    const std::size_t length = segment - 2;
    padding += "\xff\xef";
    padding += static_cast<char>((length >> 8) & 0xff);
    padding += static_cast<char>(length & 0xff);
    padding.append(segment - 4, '\0');
  }
  jpeg.insert(2, padding);
  return jpeg;
}

class KeptPicturesTest : public ConsoleTest {
 protected:
  std::vector<DeviceRecord> open_with_room(int count) {
    std::vector<DeviceRecord> room;
    for (int i = 1; i <= count; ++i) room.push_back(make_device(i, now));
    open_window_with_key();
    window->apply_devices(room);
    timers.advance(300ms);
    return room;
  }
  ui::Size card_box() {
    const CardLayoutMetrics metrics = window->grid().metrics();
    return {metrics.image_width, metrics.image_height};
  }
  bool in_view(const DeviceKey& key) { return window->grid().in_view_test()(key); }
  void scroll_to(double fraction) {
    tcl(*interp, {window->grid().canvas().path(), "yview", "moveto", fraction});
    timers.advance(200ms);
  }
  // Lets the slices of renders run to their end.
  bool renders_done() {
    return pump_until([&] {
      timers.advance(5ms);
      return !window->grid().rerender_pending();
    }, 5000ms);
  }
};

TEST_F(KeptPicturesTest, AKeptPictureIsRenderedAgainAtItsCardsNewSizeInViewOrNot) {
  const std::vector<DeviceRecord> room = open_with_room(30);
  for (const DeviceRecord& device : room) deliver_picture(device.key(), solid_jpeg(640, 360, 200));
  // Every card has shown its picture once: the lower ones when scrolled in.
  for (const double fraction : {0.25, 0.5, 0.75, 1.0, 0.0}) scroll_to(fraction);
  ASSERT_TRUE(renders_done());
  const ui::Size before = card_box();
  int hidden = 0;
  for (const DeviceRecord& device : room) {
    ASSERT_TRUE(card_of(device.key())->picture().photo) << device.computer_name;
    ASSERT_EQ(card_of(device.key())->picture().photo->size(), before) << device.computer_name;
    hidden += in_view(device.key()) ? 0 : 1;
  }
  ASSERT_GT(hidden, 0) << "some cards must be out of view";

  // Three cards a row: bigger cards.
  window->cards_per_row_var.set(3);
  window->change_cards_per_row();
  timers.advance(300ms);
  ASSERT_TRUE(renders_done());
  const ui::Size after = card_box();
  ASSERT_NE(after, before);
  for (const DeviceRecord& device : room) {
    const DeviceCard& card = *card_of(device.key());
    ASSERT_TRUE(card.picture().photo) << device.computer_name;
    EXPECT_EQ(card.picture().photo->size(), after) << device.computer_name << (in_view(device.key()) ? " in view" : " out of view");
    EXPECT_EQ(card.picture().size, after) << device.computer_name;
  }
}

TEST_F(KeptPicturesTest, KeptSourcesStayWithinTheBudgetAndTheFarCardsAreAskedAgainInView) {
  const std::vector<DeviceRecord> room = open_with_room(30);
  // 30 pictures of 8 MiB: twice the budget.
  const std::string big = padded(solid_jpeg(640, 360, 150), 8u << 20);
  ASSERT_TRUE(ui::decode_jpeg(big)) << "a valid picture";
  for (const DeviceRecord& device : room) deliver_picture(device.key(), big);

  std::size_t kept = 0;
  std::vector<DeviceKey> dropped;
  for (const DeviceRecord& device : room) {
    const DeviceEntry& e = *entry(device.key());
    if (e.screen.source()) kept += e.screen.source()->size();
    if (e.screen.dropped()) dropped.push_back(device.key());
    if (in_view(device.key())) {
      EXPECT_TRUE(e.screen.source()) << device.computer_name << " is in view";
      EXPECT_TRUE(card_of(device.key())->picture().photo) << device.computer_name;
    }
  }
  EXPECT_LE(kept, PICTURE_BUDGET_BYTES);
  EXPECT_GE(kept, PICTURE_BUDGET_BYTES - big.size()) << "the budget is used, not emptied";
  ASSERT_FALSE(dropped.empty());

  // The next round does not fetch what it would let go again, out of view.
  network.set_screen(room.front().key(), {ScreenAnswer::Kind::picture, solid_jpeg(640, 360, 10)});
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  for (const DeviceKey& key : dropped) EXPECT_EQ(network.requests_for(key), 0) << key;

  // In view, they are asked again and get their pictures.
  scroll_to(1.0);
  std::vector<DeviceKey> now_shown;
  for (const DeviceKey& key : dropped) {
    if (in_view(key)) now_shown.push_back(key);
  }
  ASSERT_FALSE(now_shown.empty());
  window->refresh_thumbnails();
  ASSERT_TRUE(wait_thumbnails_done());
  for (const DeviceKey& key : now_shown) {
    EXPECT_EQ(network.requests_for(key), 1) << key;
    EXPECT_TRUE(entry(key)->screen.source()) << key;
    EXPECT_FALSE(entry(key)->screen.dropped()) << key;
  }
}

TEST_F(KeptPicturesTest, ARoundOfManyNewComputersIsMadeIntoCardsInSlices) {
  open_window_with_key();
  // Slices of one card each, whatever the machine's speed.
  window->grid().slice_budget = std::chrono::milliseconds(0);
  std::vector<DeviceRecord> round;
  for (int i = 0; i < 120; ++i) {
    DeviceRecord device = make_device(1, now);
    device.address = "10.7." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
    device.computer_name = "LAB-" + std::to_string(i);
    round.push_back(device);
  }
  window->apply_devices(round);
  EXPECT_LT(card_count(), round.size()) << "not all at once";
  EXPECT_TRUE(window->grid().sync_pending());
  ASSERT_TRUE(pump_until([&] {
    timers.advance(2ms);
    return !window->grid().sync_pending();
  }, 10000ms));
  ASSERT_EQ(card_count(), round.size());
  for (const DeviceRecord& device : round) {
    EXPECT_TRUE(card_of(device.key())->grid_cell().has_value()) << device.computer_name << " is laid out";
  }
}

}  // namespace
}  // namespace deskmora::testing
