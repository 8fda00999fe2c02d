// A card whose picture stops coming (the computer answers discovery but its
// screens stall or do not decode) dims the picture and dates it once it is
// older than three screen rounds; a new picture, or the same screen again,
// makes it current. The clock moves by hand, so no test waits.
#include <string>

#include "card_fixture.h"

namespace deskmora::testing {
namespace {

TEST(PictureAgeText, SecondsMinutesAndHours) {
  struct Row {
    double age;
    const char* text;
  };
  const Row rows[] = {
      {0.0, "ภาพเมื่อ 0 วินาทีที่แล้ว"},       {6.9, "ภาพเมื่อ 6 วินาทีที่แล้ว"},
      {40.0, "ภาพเมื่อ 40 วินาทีที่แล้ว"},     {59.99, "ภาพเมื่อ 59 วินาทีที่แล้ว"},
      {60.0, "ภาพเมื่อ 1 นาทีที่แล้ว"},        {3599.0, "ภาพเมื่อ 59 นาทีที่แล้ว"},
      {7200.0, "ภาพเมื่อ 2 ชั่วโมงที่แล้ว"},   {-1.0, "ภาพเมื่อ 0 วินาทีที่แล้ว"},
  };
  for (const Row& row : rows) EXPECT_EQ(picture_age_text(row.age), row.text) << row.age;
  // Three rounds of the refresh setting, which has a floor of 0.7 s a round.
  EXPECT_DOUBLE_EQ(stale_picture_seconds(2.0), 6.0);
  EXPECT_DOUBLE_EQ(stale_picture_seconds(0.1), 2.1);
}

class PictureAgeTest : public CardsTest {
 protected:
  // The card's picture pixel in the middle, and whether the age shows.
  ui::Rgb middle(const DeviceCard& c) {
    const ui::Size size = c.picture().photo->size();
    return photo_pixel(c.picture().photo->name(), size.width / 2, size.height / 2);
  }
  bool age_shown(const DeviceCard& c) { return c.parts().age_label.winfo("manager") == "place"; }
  // The clock moves on to `at` and the console's once-a-second tick runs.
  void tick_at(double at) {
    now = at;
    timers.advance(1000ms);
  }
};

TEST_F(PictureAgeTest, AnOldPictureIsDimmedAndDatedUntilItIsCurrentAgain) {
  open_shown_window();
  const DeviceKey key = add_device({"127.0.0.51", "LAB-PC10", "ด.ญ. ปรียาภรณ์", "ห้องคอมพิวเตอร์ 1"});
  ManualTimers::serve_tk();
  const ui::Rgb grey{200, 200, 200};
  deliver_picture(key, sharp_jpeg(solid(640, 360, grey)));  // at 100 s
  DeviceCard& c = card(key);
  ASSERT_NE(c.picture().photo, nullptr);
  const std::string name = c.parts().name.get(), meta = c.parts().meta.get(), status_colour = cget(c.parts().status_label, "-fg");
  const ui::Rgb bright = middle(c);
  ASSERT_NEAR(bright.r, 200, 3);
  // 45 % of the way from the band colour #08131f to the picture.
  const ui::Rgb dim{static_cast<std::uint8_t>(8 + (bright.r - 8) * 45 / 100),
                    static_cast<std::uint8_t>(0x13 + (bright.g - 0x13) * 45 / 100),
                    static_cast<std::uint8_t>(0x1f + (bright.b - 0x1f) * 45 / 100)};

  struct Step {
    double at;
    bool old;
    const char* age;
  };
  const Step steps[] = {
      {105.0, false, ""},
      {106.0, false, ""},  // three rounds of 2 s exactly: not older yet
      {106.5, true, "ภาพเมื่อ 6 วินาทีที่แล้ว"},
      {140.0, true, "ภาพเมื่อ 40 วินาทีที่แล้ว"},
      {141.2, true, "ภาพเมื่อ 41 วินาทีที่แล้ว"},
      {225.0, true, "ภาพเมื่อ 2 นาทีที่แล้ว"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    tick_at(step.at);
    EXPECT_EQ(c.picture().old, step.old);
    EXPECT_EQ(age_shown(c), step.old);
    if (step.old) {
      EXPECT_EQ(cget(c.parts().age_label, "-text"), step.age);
      const ui::Rgb pixel = middle(c);
      EXPECT_NEAR(pixel.r, dim.r, 1);
      EXPECT_NEAR(pixel.g, dim.g, 1);
      EXPECT_NEAR(pixel.b, dim.b, 1);
    } else {
      EXPECT_EQ(middle(c), bright);
    }
  }
  // The overlay lies over the picture's corner, inside the picture area.
  ManualTimers::serve_tk();
  const int picture_x = std::stoi(c.parts().image.winfo("rootx")), picture_y = std::stoi(c.parts().image.winfo("rooty"));
  const int age_x = std::stoi(c.parts().age_label.winfo("rootx")), age_y = std::stoi(c.parts().age_label.winfo("rooty"));
  EXPECT_GE(age_x, picture_x);
  EXPECT_LE(age_x + std::stoi(c.parts().age_label.winfo("width")), picture_x + std::stoi(c.parts().image.winfo("width")));
  EXPECT_GE(age_y, picture_y);
  EXPECT_LE(age_y + std::stoi(c.parts().age_label.winfo("height")), picture_y + std::stoi(c.parts().image.winfo("height")));
  // The card's own texts and colours stay as they were.
  EXPECT_EQ(c.parts().name.get(), name);
  EXPECT_EQ(c.parts().meta.get(), meta);
  EXPECT_EQ(cget(c.parts().status_label, "-fg"), status_colour);

  // A relayout at another size renders the old picture dimmed again.
  window->cards_per_row_var.set(3);
  window->change_cards_per_row();
  timers.advance(kViewCheckDelay);
  EXPECT_TRUE(c.picture().old);
  EXPECT_NEAR(middle(c).r, dim.r, 1);

  // A new picture is current: bright, and no age.
  const ui::Rgb blue{40, 80, 220};
  deliver_picture(key, sharp_jpeg(solid(640, 360, blue)));
  EXPECT_FALSE(c.picture().old);
  EXPECT_FALSE(age_shown(c));
  EXPECT_NEAR(middle(c).b, 220, 3);
  tick_at(226.0);
  EXPECT_FALSE(age_shown(c));

  // Old again, then the same bytes once more: the screen did not change,
  // and the picture shown is current.
  tick_at(240.0);
  ASSERT_TRUE(c.picture().old);
  const CardLayoutMetrics metrics = window->grid().metrics();
  window->handle_event(prepare_thumbnail(window->classroom().pictures(), key, *entry(key)->screen.source(),
                                         {metrics.image_width, metrics.image_height}, entry(key)->screen.source()));
  EXPECT_FALSE(c.picture().old);
  EXPECT_FALSE(age_shown(c));
  EXPECT_NEAR(middle(c).b, 220, 3);
}

TEST_F(PictureAgeTest, ACardWithoutAPictureShowsNoAge) {
  open_shown_window();
  const DeviceKey key = add_device({"127.0.0.52", "LAB-PC11", "", ""});
  tick_at(500.0);
  EXPECT_FALSE(card(key).picture().old);
  EXPECT_FALSE(age_shown(card(key)));
  EXPECT_EQ(cget(card(key).parts().image, "-text"), CARD_WAITING_TEXT);
}

}  // namespace
}  // namespace deskmora::testing
