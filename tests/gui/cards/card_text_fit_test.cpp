// The card's one-line text lines on the real Thai face: a long student name
// or a lab address is cut with "…" to what fits, the line stays one line
// high, and what it draws is the whole line (no upper vowel or tone mark cut
// at the top, no second line cut at the bottom); the whole text is in its
// tooltip.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "card_fixture.h"
#include "console/ui/text_fit.h"
#include "support/widget_pixels.h"

namespace deskmora::testing {
namespace {

struct LongTextRow {
  const char* description;
  int cards_per_row;
  DeviceSpec spec;
};

TEST_F(CardsTest, LongThaiNamesAndAddressesAreCutToOneWholeLine) {
  const LongTextRow rows[] = {
      // A real lab's addresses: nothing is sent, the network is the fixture's.
      {"5 per row", 5, {"192.168.100.123", "LAB-PC10", "ด.ญ. ปรียาภรณ์ ศรีสุวรรณวิเชียรโชติกุล", "ห้องคอมพิวเตอร์ 1"}},
      {"4 per row", 4, {"192.168.100.124", "LAB-PC10", "นายธนวัฒน์ เจริญรุ่งเรืองศักดิ์ไพบูลย์ชัยชนะ", "ห้องคอมพิวเตอร์ 1"}},
      {"3 per row, tone marks and sara am", 3,
       {"192.168.100.125", "LAB-PC10", "ด.ช. ผู้ใหญ่ น้ำผึ้งชั่วโมงปี่ใหญ่ ศรีสุวรรณวิเชียรโชติกุลเลิศล้ำ", "ห้องคอมพิวเตอร์ 1"}},
  };
  open_shown_window();
  const TempDir shots;
  for (const LongTextRow& row : rows) {
    SCOPED_TRACE(row.description);
    window->cards_per_row_var.set(row.cards_per_row);
    window->change_cards_per_row();
    const DeviceKey key = add_device(row.spec);
    timers.advance(kViewCheckDelay);
    ManualTimers::serve_tk();
    DeviceCard& c = card(key);

    struct Line {
      const ui::Widget* label;
      const ui::FittedLabel* fit;
      std::string full;
    };
    // A name longer than any card, and "LAB-PC10 • 192.168.100.123 •
    // ห้องคอมพิวเตอร์ 1" where the meta line is one line high.
    for (const Line& line : {Line{&c.parts().name_label, c.parts().name_fit.get(), c.parts().name.get()},
                             Line{&c.parts().meta_label, c.parts().meta_fit.get(), c.parts().meta.get()}}) {
      SCOPED_TRACE(line.label->path());
      if (cget(*line.label, "-height") != "1") continue;
      const std::string shown = cget(*line.label, "-text");
      const ui::TclObj font(cget(*line.label, "-font"));
      const int linespace = std::stoi(tk({"font", "metrics", font, "-linespace"}));
      // One line high, drawn as one line that fits the label.
      EXPECT_EQ(cget(*line.label, "-height"), "1");
      EXPECT_EQ(shown.find('\n'), std::string::npos);
      EXPECT_EQ(std::stoi(line.label->winfo("height")), std::stoi(line.label->winfo("reqheight")));
      EXPECT_EQ(std::stoi(line.label->winfo("reqheight")), linespace + 2 * 2);  // 2 px above and below
      EXPECT_LE(ui::tk_measure(*interp, font)(shown), text_area(*line.label));
      if (line.fit->cut()) {
        EXPECT_TRUE(shown.ends_with(ui::ELLIPSIS));
        EXPECT_EQ(line.fit->tooltip().text(), line.full);
        // What is shown is how the text begins.
        const std::string kept = shown.substr(0, shown.size() - ui::ELLIPSIS.size());
        EXPECT_EQ(line.full.rfind(kept, 0), 0u) << shown;
      } else {
        EXPECT_EQ(shown, line.full);
      }

      // Drawn as an unbounded label draws the same text: every row of
      // pixels matches, the rows above the consonants (upper vowels, tone
      // marks) and below them alike; right of the text only background.
      ui::Widget reference = ui::Widget::create(
          "label", window->root(), "reference",
          {{"-text", ui::from_utf8(shown)}, {"-font", font}, {"-bg", cget(*line.label, "-bg")},
           {"-fg", cget(*line.label, "-fg")}, {"-anchor", "w"}, {"-borderwidth", cget(*line.label, "-borderwidth")},
           {"-padx", cget(*line.label, "-padx")}, {"-pady", cget(*line.label, "-pady")}});
      tk({"place", reference.path(), "-x", 0, "-y", 0});
      tk({"raise", reference.path()});
      tk({"update"});
      // The card's line matches the reference where the reference drew, and
      // is background beyond it.
      const auto matches = [](const PixelRows& card, const PixelRows& wanted) {
        if (card.size() != wanted.size() || card.empty()) return false;
        const std::uint32_t background = card[0][0];
        for (std::size_t y = 0; y < card.size(); ++y) {
          for (std::size_t x = 0; x < card[y].size(); ++x) {
            if (card[y][x] != (x < wanted[y].size() ? wanted[y][x] : background)) return false;
          }
        }
        return true;
      };
      const auto [card_rows, reference_rows] = widget_pixel_pair(*line.label, reference, shots.root(), matches);
      ASSERT_EQ(card_rows.size(), reference_rows.size());
      ASSERT_FALSE(card_rows.empty());
      const std::uint32_t background = card_rows[0][0];
      bool ink_in_top_rows = false;
      for (std::size_t y = 0; y < card_rows.size(); ++y) {
        std::size_t differing = 0;
        for (std::size_t x = 0; x < card_rows[y].size(); ++x) {
          const std::uint32_t expected = x < reference_rows[y].size() ? reference_rows[y][x] : background;
          differing += card_rows[y][x] != expected ? 1 : 0;
          if (y < card_rows.size() / 3) ink_in_top_rows = ink_in_top_rows || card_rows[y][x] != background;
        }
        EXPECT_EQ(differing, 0u) << "pixels that differ in row " << y << " of " << card_rows.size();
      }
      // The name's upper vowels and tone marks reach into the top third.
      if (line.label == &c.parts().name_label) {
        EXPECT_TRUE(ink_in_top_rows);
      }
      reference.destroy();
    }

    // Ticked, the card's border grows by 2 px a side: the lines are cut
    // again for the narrower inside, and still fit.
    window->classroom().set_selected(key, true);
    window->grid().update_card(key);
    ManualTimers::serve_tk();
    EXPECT_LE(ui::tk_measure(*interp, ui::TclObj(cget(c.parts().name_label, "-font")))(cget(c.parts().name_label, "-text")),
              text_area(c.parts().name_label));
    window->classroom().set_selected(key, false);
    window->grid().update_card(key);
  }
}

}  // namespace
}  // namespace deskmora::testing
