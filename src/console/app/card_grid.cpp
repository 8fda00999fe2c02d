// The card grid: the search filter, the order of the cards, their places in
// the grid's equal columns, the empty-state text, clearing all cards and
// the cards-per-row setting.
#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "console/app/main_window.h"
#include "console/ui/dialogs.h"
#include "lan_protocol/text.h"

namespace deskmora {

using ui::TclObj;

namespace {

constexpr const char* CARD_COLUMN_GROUP = "device-card";
constexpr int DEFAULT_CARDS_PER_ROW = 5;
// Long enough for Tk's geometry pass, which runs when the loop is idle.
constexpr int VIEW_CHECK_DELAY_MS = 40;

}  // namespace

void Deskmora::layout_cards() {
  if (closing) return;  // the widgets go with the window
  const std::string query = lan_protocol::to_lower(lan_protocol::trim(search_var.get()));

  struct Visible {
    std::string key;
    std::string sort_name;
  };
  std::vector<Visible> visible;
  for (const auto& [key, holder] : devices) {
    const DeviceRecord& device = card_detail::record_of(holder);
    if (!query.empty()) {
      // Joined, so that a query may run from one field into the next.
      std::string haystack = lan_protocol::to_lower(device.computer_name + " " + device.student_name + " " +
                                                    device.room_name + " " + device.address);
      if (haystack.find(query) == std::string::npos) continue;
    }
    if (cards.find(key) == cards.end()) continue;  // a record whose card is still to come
    visible.push_back({key, lan_protocol::to_lower(device.computer_name)});
  }

  const int view_width = std::stoi(canvas.winfo("width"));
  const CardLayoutMetrics metrics = card_layout_metrics(view_width, cards_per_row_var.get(DEFAULT_CARDS_PER_ROW));
  const int columns = metrics.columns;

  // Stable: computers whose names differ only in case keep the table's order.
  std::stable_sort(visible.begin(), visible.end(),
                   [](const Visible& a, const Visible& b) { return a.sort_name < b.sort_name; });

  // Every card leaves the grid and the visible ones come back in order.
  // Cards whose cell stays the same are left where they are: the grid ends
  // the same, and Tk is spared a geometry pass over every card. Cards hidden
  // by the filter keep their widgets and sizes until they are shown again.
  std::unordered_map<std::string, std::array<int, 3>> cells;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    cells[visible[i].key] = {static_cast<int>(i / static_cast<std::size_t>(columns)),
                             static_cast<int>(i % static_cast<std::size_t>(columns)), metrics.gap};
  }
  std::vector<TclObj> forget{"grid", "forget"};
  for (const auto& [key, card] : cards) {
    if (!card || !card->grid_cell || cells.count(key) != 0) continue;
    forget.emplace_back(card->frame.path());
    card->grid_cell.reset();
  }
  if (forget.size() > 2) interp_.call(forget);

  for (const Visible& shown : visible) {
    DeviceCard& card = *cards.at(shown.key);
    const std::array<int, 3>& cell = cells.at(shown.key);
    if (card.grid_cell != cell) {
      card.frame.grid({{"-in", card_container.path()},
                       {"-row", cell[0]},
                       {"-column", cell[1]},
                       {"-sticky", "nsew"},
                       {"-padx", cell[2]},
                       {"-pady", cell[2]}});
      card.grid_cell = cell;
    }
    // After the card is in the grid: only a card in view gets its picture
    // rendered, the others when they are scrolled in.
    resize_card(shown.key, metrics);
  }

  // Columns a wider layout used must let go of their share, or the fewer
  // cards would still be laid out as if the old columns were there.
  for (int n = 0; n < std::max(last_card_columns, columns); ++n) {
    if (n < columns) {
      interp_.call({"grid", "columnconfigure", card_container.path(), n, "-weight", 1, "-uniform",
                    CARD_COLUMN_GROUP});
    } else {
      interp_.call({"grid", "columnconfigure", card_container.path(), n, "-weight", 0, "-minsize", 0,
                    "-uniform", ""});
    }
  }
  last_card_columns = columns;

  if (!visible.empty()) {
    interp_.call({"grid", "forget", empty_label.path()});
  } else {
    const char* text = !query.empty() && !devices.empty()
                           ? "ไม่พบเครื่องที่ตรงกับคำค้นหา"
                           : "ยังไม่พบเครื่องนักเรียน\nตรวจสอบว่าอยู่ LAN เดียวกันและใช้รหัสเดียวกัน";
    empty_label.configure({{"-text", ui::from_utf8(text)}});
    empty_label.grid({{"-row", 0}, {"-column", 0}, {"-columnspan", columns}, {"-sticky", "nsew"}});
  }

  // Cards judged by where they stood before this layout: once Tk has placed
  // them, those now in view get their pictures even when the content kept
  // its size (so the view's scroll command is not called).
  view_check_timer_.start(VIEW_CHECK_DELAY_MS, [this] { _show_cards_in_view(); });

  if (hooks_.after_layout) hooks_.after_layout();
}

void Deskmora::_clear_cards() {
  for (const auto& [key, card] : cards) {
    if (card) card->frame.destroy();
  }
  cards.clear();
  // After the labels that showed them are gone.
  photos.clear();
  thumbnail_sources.clear();
  pending_thumbnails.clear();
  layout_cards();
}

void Deskmora::change_cards_per_row() {
  // The value read as a whole number by the shared integer text rule, so a
  // huge number clamps to 8 instead of failing as an overflowing int would.
  const std::string value = ui::to_utf8(interp_.call({"set", cards_per_row_var.name()}).get());
  const std::optional<lan_protocol::Integer> number = lan_protocol::parse_integer_text(value);
  const int columns = number ? static_cast<int>(number->clamp(2, 8)) : DEFAULT_CARDS_PER_ROW;
  cards_per_row_var.set(columns);
  if (columns != config_data.cards_per_row) {
    TeacherConfig updated = config_data;
    updated.cards_per_row = columns;
    config_data = updated;
    try {
      save_config(config_data);
    } catch (const std::system_error& error) {
      // The new value holds for this run all the same.
      ui::show_error(root_, "บันทึก Layout ไม่สำเร็จ", error.what());
    }
  }
  layout_cards();
}

}  // namespace deskmora
