// Building one device card, its texts from the device record, its sizes for
// the current layout, and its picture area.
#include "console/app/main_window/device_card.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <tuple>
#include <utility>

#include "console/app/classroom/thumbnail_cycle.h"
#include "console/ui/photo_shade.h"
#include "console/ui/theme.h"

namespace deskmora {

using ui::font;
using ui::from_utf8;
using ui::TclObj;
using ui::Widget;

namespace {

// Below these card widths the card drops to shorter texts and tighter gaps.
constexpr int COMPACT_BELOW = 190;
constexpr int VERY_COMPACT_BELOW = 155;
// From these card widths on, the meta and status lines fit on one line.
constexpr int META_ONE_LINE_FROM = 260;
constexpr int STATUS_ONE_LINE_FROM = 290;
// What joins the parts of the meta and status lines. Their two-line boxes
// break only here where the parts fit, so a computer's name, its address, a
// room such as "ห้องคอมพิวเตอร์ 1" or a state such as "กำลังช่วยเหลือ" stays
// whole on a line unless it is wider than the line itself.
constexpr const char* PART_SEPARATOR = " • ";

struct ButtonTexts {
  const char* normal;
  const char* very_compact;
};
constexpr ButtonTexts BUTTON_TEXTS[3] = {{"ดูสด", "ดู"}, {"รีสตาร์ต", "รีฯ"}, {"ปิดเครื่อง", "ปิด"}};

std::string version_text(const DeviceRecord* device, bool compact) {
  std::string version = device == nullptr || device->app_version.empty() ? "-" : device->app_version;
  return (compact ? "v" : "Agent v") + version;
}

// The frame's border: 3 px while the card is selected, else 1.
constexpr int BORDER_SELECTED = 3;
constexpr int BORDER_PLAIN = 1;
// The picture area is this much narrower than a card's inside with no border.
constexpr int PICTURE_AREA_MARGIN = 4;
// An old picture keeps this share of its brightness over the background.
constexpr int OLD_PICTURE_KEEP_PERCENT = 45;
// The age sits this far inside the picture's bottom left corner.
constexpr int AGE_INSET = 4;

// Pixels a label keeps around its text: border, padding, focus ring.
int label_chrome(const Widget& label) {
  int total = 0;
  for (const char* option : {"-borderwidth", "-padx", "-highlightthickness"}) {
    try {
      total += 2 * std::stoi(label.cget(option));
    } catch (const std::exception&) {
      // A value in other units than pixels: none of ours.
    }
  }
  return total;
}

// The buttons' padding above and below their text.
int button_pady(const CardLayoutMetrics& metrics) {
  return static_cast<int>(std::max<long long>(round_half_even(metrics.button_font * 28LL, 100), 2));
}

// Widget paths cannot carry device keys ("10.0.0.5:47832" has dots), so
// cards are numbered instead.
std::string next_card_name() {
  static unsigned long long counter = 0;
  return "card" + std::to_string(++counter);
}

}  // namespace

double stale_picture_seconds(double refresh_seconds) {
  return STALE_PICTURE_ROUNDS * thumbnail_cycle_ms(refresh_seconds) / 1000.0;
}

std::string picture_age_text(double age_seconds) {
  const long long seconds = age_seconds > 0 ? static_cast<long long>(std::floor(age_seconds)) : 0;
  if (seconds < 60) return "ภาพเมื่อ " + std::to_string(seconds) + " วินาทีที่แล้ว";
  if (seconds < 3600) return "ภาพเมื่อ " + std::to_string(seconds / 60) + " นาทีที่แล้ว";
  return "ภาพเมื่อ " + std::to_string(seconds / 3600) + " ชั่วโมงที่แล้ว";
}

int card_height(const CardLayoutMetrics& metrics, const LineHeight& line_height) {
  const int meta_lines = metrics.card_width >= META_ONE_LINE_FROM ? 1 : 2;
  const int status_lines = metrics.card_width >= STATUS_ONE_LINE_FROM ? 1 : 2;
  // The text lines' labels have 2 px above and below; Tk's own check box and
  // label keep 1 px, and the version label its 1 px border too.
  const int select_row =
      std::max(line_height(font(FONT_THAI, metrics.select_font, true)) + 2,
               line_height(font(FONT_LATIN, std::max(metrics.meta_font - 2, 8))) + 4) + 5;
  const int name_line = 8 + line_height(font(FONT_THAI, metrics.name_font, true)) + 4;
  const int meta_line = meta_lines * line_height(font(FONT_THAI, metrics.meta_font, true)) + 4;
  const int status_line = 2 + status_lines * line_height(font(FONT_THAI, metrics.status_font, true)) + 4 + 7;
  // Tk's button keeps a pixel above and below its padding (its inset).
  const int buttons = line_height(font(FONT_THAI, metrics.button_font, true)) + 2 * button_pady(metrics) + 2;
  return 2 * metrics.padding + 2 * BORDER_SELECTED + select_row + metrics.image_height + name_line + meta_line +
         status_line + buttons;
}

CardParts::CardParts(ui::Interp& interp, bool is_selected)
    : name(interp), meta(interp), status(interp), selected(interp, is_selected ? 1 : 0) {}

DeviceCard::DeviceCard(ui::Interp& owner, const Widget& container, const DeviceRecord& device, bool is_selected,
                       const CardActions& actions)
    : interp_(owner), parts_(owner, is_selected) {
  DeviceCard* card = this;
  CardParts& parts = parts_;
  const DeviceKey key = device.key();
  auto command = [&](std::function<void()> action) -> TclObj {
    commands_.push_back(std::make_unique<ui::Command>(owner, std::move(action)));
    return commands_.back()->name_obj();
  };
  parts.frame = Widget::create("frame", container, next_card_name(),
                               {{"-bg", CARD},
                                {"-padx", 8},
                                {"-pady", 8},
                                {"-highlightthickness", 1},
                                {"-highlightbackground", CARD_BORDER},
                                {"-highlightcolor", CARD_BORDER}});

  Widget select_row = Widget::create("frame", parts.frame, "select_row", {{"-bg", CARD}});
  select_row.pack({{"-fill", "x"}, {"-pady", ui::pad(0, 5)}});
  // Tk runs -command after the box has changed its variable.
  parts.select_widget = Widget::create("checkbutton", select_row, "select",
                                       {{"-text", from_utf8("เลือกเครื่องนี้")},
                                        {"-variable", parts.selected.name_obj()},
                                        {"-command", command([toggled = actions.toggled, key] {
                                           if (toggled) toggled(key);
                                         })},
                                        {"-bg", CARD},
                                        {"-fg", SKY_TEXT},
                                        {"-activebackground", CARD},
                                        {"-activeforeground", TEXT},
                                        {"-selectcolor", FIELD},
                                        {"-highlightthickness", 0},
                                        {"-borderwidth", 0},
                                        {"-font", font(FONT_THAI, 14, true)},
                                        {"-cursor", "hand2"}});
  parts.select_widget.pack({{"-side", "left"}});
  parts.version_label = Widget::create("label", select_row, "version",
                                       {{"-text", from_utf8(version_text(&device, false))},
                                        {"-bg", CARD},
                                        {"-fg", MUTED},
                                        {"-font", font(FONT_LATIN, 9)}});
  parts.version_label.pack({{"-side", "right"}});

  parts.image = Widget::create("label", parts.frame, "picture",
                               {{"-text", from_utf8(CARD_WAITING_TEXT)},
                                {"-bg", PICTURE_BACKGROUND},
                                {"-fg", MUTED},
                                {"-font", font(FONT_THAI, 17, true)},
                                {"-width", 1},
                                {"-height", 6},
                                {"-borderwidth", 0},
                                {"-highlightthickness", 0},
                                {"-padx", 0},
                                {"-pady", 0},
                                {"-anchor", "center"},
                                {"-justify", "center"}});
  parts.image.pack({{"-fill", "x"}});
  // The grid asks where each card is at every round; Tk tells at each
  // geometry pass that moves or resizes it, so the answer is kept here.
  bindings_.push_back(ui::Binding::configure(owner, parts.frame.path(), [card](const ui::ConfigureEvent& event) {
    card->placement_ = {event.y, event.height};
    return ui::Flow::proceed;
  }));
  bindings_.push_back(ui::Binding::plain(owner, parts.image.path(), "<Double-Button-1>",
                                        [live_view = actions.live_view, key] {
                                          if (live_view) live_view(key);
                                          return ui::Flow::proceed;
                                        }));

  auto text_line = [&](std::string_view widget_name, ui::StringVar& variable, const char* colour, int points,
                       std::string_view part_separator = {}) {
    // No border or side padding, which would only take room from the text
    // (the border of a flat label is not seen); the padding above and below
    // makes up for the border, so a line keeps its height.
    Widget label = Widget::create("label", parts.frame, widget_name,
                                  {{"-bg", CARD},
                                   {"-fg", colour},
                                   {"-font", font(FONT_THAI, points, true)},
                                   {"-borderwidth", 0},
                                   {"-padx", 0},
                                   {"-pady", 2},
                                   {"-anchor", "w"},
                                   {"-justify", "left"}});
    return std::make_pair(label, std::make_unique<ui::FittedLabel>(owner, label, variable, part_separator));
  };
  std::tie(parts.name_label, parts.name_fit) = text_line("name", parts.name, TEXT, 20);
  parts.name_label.pack({{"-fill", "x"}, {"-pady", ui::pad(8, 0)}});
  std::tie(parts.meta_label, parts.meta_fit) = text_line("meta", parts.meta, MUTED, 14, PART_SEPARATOR);
  parts.meta_label.pack({{"-fill", "x"}});
  std::tie(parts.status_label, parts.status_fit) = text_line("status", parts.status, STATUS_TEXT, 15, PART_SEPARATOR);
  parts.status_label.pack({{"-fill", "x"}, {"-pady", ui::pad(2, 7)}});

  // Made after the picture label, so that it lies above it when placed.
  parts.age_label = Widget::create("label", parts.frame, "age",
                                   {{"-bg", PICTURE_BACKGROUND},
                                    {"-fg", AMBER},
                                    {"-font", font(FONT_THAI, 12, true)},
                                    {"-borderwidth", 0},
                                    {"-padx", 4},
                                    {"-pady", 0}});

  Widget button_row = Widget::create("frame", parts.frame, "buttons", {{"-bg", CARD}});
  button_row.pack({{"-fill", "x"}});
  struct ButtonLook {
    const char* name;
    const char* background;
    const char* foreground;
    TclObj padx;
  };
  const std::function<void()> presses[3] = {
      [live_view = actions.live_view, key] {
        if (live_view) live_view(key);
      },
      [power = actions.power, key] {
        if (power) power(key, lan_protocol::PowerCommand::restart);
      },
      [power = actions.power, key] {
        if (power) power(key, lan_protocol::PowerCommand::shutdown);
      }};
  const ButtonLook looks[3] = {{"live", BLUE, TEXT, ui::pad(0, 4)},
                               {"restart", AMBER, DARK_TEXT, ui::pad(4, 4)},
                               {"shutdown", RED, TEXT, ui::pad(4, 0)}};
  for (int column = 0; column < 3; ++column) {
    const ButtonLook& look = looks[column];
    // No inner padding across: resize() gives the buttons what fits.
    Widget button = ui::action_button(
        button_row, look.name, BUTTON_TEXTS[column].normal, command(presses[column]),
        {.background = look.background, .foreground = look.foreground, .points = 14, .pad_x = 0, .pad_y = 5});
    button.grid({{"-row", 0}, {"-column", column}, {"-sticky", "ew"}, {"-padx", look.padx}});
    interp_.call({"grid", "columnconfigure", button_row.path(), column, "-weight", 1});
    parts.buttons[static_cast<std::size_t>(column)] = button;
  }
}

DeviceCard::~DeviceCard() {
  if (parts_.frame.valid() && parts_.frame.exists()) parts_.frame.destroy();
}

void DeviceCard::show(const CardView& view) {
  // Every round updates every card; a write fires the label's trace and
  // refit, and a frame option a redraw, so only what changed is written.
  const DeviceRecord& device = view.device;
  if (is_selected() != view.selected) parts_.selected.set(view.selected ? 1 : 0);
  show_text(parts_.name, shown_name_, device.student_name.empty() ? "ยังไม่มีนักเรียนล็อกอิน" : device.student_name);
  std::string meta_text = device.computer_name + PART_SEPARATOR + device.address;
  if (!device.room_name.empty()) meta_text += PART_SEPARATOR + device.room_name;
  show_text(parts_.meta, shown_meta_, meta_text);
  if (view.unresponsive) {
    show_unresponsive();
  } else {
    std::string status_text = device.logged_in ? "● ออนไลน์ • กำลังใช้งาน" : "● ออนไลน์ • รอล็อกอิน";
    if (device.monitor_count > 1) status_text += PART_SEPARATOR + std::to_string(device.monitor_count) + " จอ";
    if (device.remote_control_active) status_text += std::string(PART_SEPARATOR) + "กำลังช่วยเหลือ";
    _show_status(status_text, false);
  }

  // The width and the colour go together, so the width tells what is shown.
  const int border_width = view.selected ? BORDER_SELECTED : BORDER_PLAIN;
  if (border_width != border_width_) {
    const char* border = view.selected ? CARD_BORDER_SELECTED : CARD_BORDER;
    parts_.frame.configure({{"-highlightthickness", border_width},
                     {"-highlightbackground", border},
                     {"-highlightcolor", border}});
    border_width_ = border_width;
    _fit_lines();
  }
}

void DeviceCard::show_unresponsive() { _show_status(CARD_STATUS_UNRESPONSIVE, true); }

void DeviceCard::_show_status(std::string_view text, bool warning) {
  show_text(parts_.status, shown_status_, text);
  if (warning != status_warning_) {
    parts_.status_label.configure({{"-fg", warning ? STATUS_WARNING_TEXT : STATUS_TEXT}});
    status_warning_ = warning;
  }
}

void DeviceCard::show_text(ui::StringVar& variable, std::optional<std::string>& shown, std::string_view text) {
  if (shown && *shown == text) return;
  variable.set(text);
  shown = std::string(text);
}

void DeviceCard::resize(const CardLayoutMetrics& metrics, const DeviceRecord* device) {
    const bool compact = metrics.card_width < COMPACT_BELOW;
  const bool very_compact = metrics.card_width < VERY_COMPACT_BELOW;

  const std::string version = version_text(device, compact);
  if (applied_metrics_ != metrics || applied_version_text_ != version) {
    parts_.frame.configure({{"-padx", metrics.padding}, {"-pady", metrics.padding}});
    parts_.select_widget.configure({{"-text", from_utf8(compact ? "เลือก" : "เลือกเครื่องนี้")},
                                  {"-font", font(FONT_THAI, metrics.select_font, true)},
                                  {"-padx", 0}});
    parts_.version_label.configure(
        {{"-text", from_utf8(version)}, {"-font", font(FONT_LATIN, std::max(metrics.meta_font - 2, 8))}});
    parts_.age_label.configure({{"-font", font(FONT_THAI, metrics.meta_font, true)}});

    const int pady = button_pady(metrics);
    const int g = compact ? 1 : 3;
    const TclObj button_padx[3] = {ui::pad(0, g), ui::pad(g, g), ui::pad(g, 0)};
    for (std::size_t i = 0; i < parts_.buttons.size(); ++i) {
      parts_.buttons[i].configure(
          {{"-text", from_utf8(very_compact ? BUTTON_TEXTS[i].very_compact : BUTTON_TEXTS[i].normal)},
           {"-font", font(FONT_THAI, metrics.button_font, true)},
           {"-padx", 0},
           {"-pady", pady}});
      interp_.call({"grid", "configure", parts_.buttons[i].path(), "-padx", button_padx[i]});
    }
    applied_metrics_ = metrics;
    applied_version_text_ = version;
    _fit_lines();
  }
}

void DeviceCard::_fit_lines() {
  if (!applied_metrics_) return;
  const CardLayoutMetrics& metrics = *applied_metrics_;
  // Each line is cut to its box rather than wrapped by Tk, which would draw
  // a second line half outside a one-line box. The box is the card's inside
  // (the picture area's margin less the border, which a selected card has
  // thicker) less what the label keeps around its text.
  const int text_width =
      metrics.image_width + PICTURE_AREA_MARGIN - 2 * border_width_ - label_chrome(parts_.name_label);
  parts_.name_fit->set_box(font(FONT_THAI, metrics.name_font, true), text_width, 1);
  parts_.meta_fit->set_box(font(FONT_THAI, metrics.meta_font, true), text_width,
                    metrics.card_width >= META_ONE_LINE_FROM ? 1 : 2);
  parts_.status_fit->set_box(font(FONT_THAI, metrics.status_font, true), text_width,
                      metrics.card_width >= STATUS_ONE_LINE_FROM ? 1 : 2);
}

bool DeviceCard::take_picture(std::shared_ptr<const ui::Picture> prepared, double when, ui::Size box,
                              const std::function<bool()>& in_view) {
  prepared_picture_ = std::move(prepared);
  undecodable_source_.reset();
  picture_accepted(when);
  const bool prepared_fits =
      prepared_picture_ && prepared_picture_->width == box.width && prepared_picture_->height == box.height;
  if (!prepared_fits && image_size_ != ui::Size{} && !in_view()) {
    // Out of view and not rendered yet: decoded once it is in view; until
    // then the card keeps what it shows, at its size.
    outdated_ = true;
    prepared_picture_.reset();
    return false;
  }
  outdated_ = false;
  forget_size();
  return true;
}

void DeviceCard::refresh_outdated() {
  if (!outdated_) return;
  outdated_ = false;
  forget_size();
}

void DeviceCard::render(ui::Size box, const ThumbnailSource& source, const std::function<bool()>& in_view) {
  if (image_size_ == box) return;
  if (!source) {
    show_waiting(box);
    return;
  }
  if (prepared_picture_ && prepared_picture_->width == box.width && prepared_picture_->height == box.height) {
    show_picture(*prepared_picture_);
    // The photo holds it now; another size is rendered from the source.
    prepared_picture_.reset();
    return;
  }
  prepared_picture_.reset();
  // Nobody sees a card out of view: it is rendered when it comes into view
  // or by the slices that follow, and until then keeps what it showed.
  if (undecodable_source_ == source || !in_view()) return;
  // The source stays as it is, so the card can be rendered again at another
  // size without a new screen fetch.
  ui::PictureResult rendered = ui::render_thumbnail_jpeg(*source, box);
  if (!rendered) {
    // Bytes whose header read but whose picture does not: the card keeps its
    // previous picture until the next one arrives.
    undecodable_source_ = source;
    return;
  }
  show_picture(*rendered.picture);
}

void DeviceCard::render_out_of_view(ui::Size box, const ThumbnailSource& source) {
  outdated_ = false;
  render(box, source, [] { return true; });
}

void DeviceCard::show_waiting(ui::Size box) {
  // Over an empty image the label's size is in pixels: the waiting area is
  // exactly the picture area, so the card keeps its height when the first
  // picture comes.
  if (!blank_) blank_ = std::make_unique<ui::Photo>(interp_);
  parts_.image.configure(
      {{"-image", blank_->name()},
       {"-compound", "center"},
       {"-width", box.width},
       {"-height", box.height},
       {"-font", font(FONT_THAI, static_cast<int>(std::max<long long>(round_half_even(box.width, 17), 10)), true)}});
  // After the label lets go of it.
  photo_.reset();
  undimmed_picture_.reset();
  _place_age(-1);
  image_size_ = box;
}

void DeviceCard::show_picture(const ui::Picture& picture) {
  if (!photo_) photo_ = std::make_unique<ui::Photo>(interp_);
  if (undimmed_picture_) {
    undimmed_picture_ = picture;
    photo_->show(ui::dimmed(picture, ui::CARD_PICTURE_BACKGROUND, OLD_PICTURE_KEEP_PERCENT));
  } else {
    photo_->show(picture);
  }
  parts_.image.configure({{"-image", photo_->name()},
                   {"-compound", "none"},
                   {"-width", picture.width},
                   {"-height", picture.height}});
  image_size_ = {picture.width, picture.height};
}

void DeviceCard::picture_accepted(double when) {
  picture_time_ = when;
  if (undimmed_picture_ && photo_) photo_->show(*undimmed_picture_);
  undimmed_picture_.reset();
  _place_age(-1);
}

void DeviceCard::show_age(double now, double stale_after) {
  if (!photo_ || !picture_time_ || now - *picture_time_ <= stale_after) {
    // Current, or nothing to date: a picture dimmed before is bright again.
    if (undimmed_picture_ && photo_) photo_->show(*undimmed_picture_);
    undimmed_picture_.reset();
    _place_age(-1);
    return;
  }
  if (!undimmed_picture_) {
    std::optional<ui::Picture> shown = ui::photo_picture(interp_, *photo_);
    if (!shown) return;
    photo_->show(ui::dimmed(*shown, ui::CARD_PICTURE_BACKGROUND, OLD_PICTURE_KEEP_PERCENT));
    undimmed_picture_ = std::move(shown);
  }
  _place_age(now - *picture_time_);
}

void DeviceCard::_place_age(double age_seconds) {
  if (age_seconds < 0) {
    if (!age_text_.empty()) interp_.try_call({"place", "forget", parts_.age_label.path()});
    age_text_.clear();
    return;
  }
  // The age fits the picture's width: the long form, or without its
  // "ภาพเมื่อ" on a narrow card, cut only when even that is too long.
  const int width = std::max(image_size_.width - 2 * AGE_INSET - label_chrome(parts_.age_label), 1);
  const ui::MeasureText measure = ui::tk_measure(interp_, TclObj(parts_.age_label.cget("-font")));
  std::string text = picture_age_text(age_seconds);
  if (measure(text) > width) {
    const std::string shorter = text.substr(text.find(' ') + 1);
    text = ui::fit_text(shorter, width, 1, measure).text;
  }
  if (text == age_text_) return;
  const bool placed = !age_text_.empty();
  age_text_ = text;
  parts_.age_label.configure({{"-text", from_utf8(text)}});
  if (!placed) {
    interp_.call({"place", parts_.age_label.path(), "-in", parts_.image.path(), "-relx", 0, "-rely", 1, "-x", AGE_INSET, "-y",
                 -AGE_INSET, "-anchor", "sw"});
    interp_.call({"raise", parts_.age_label.path()});
  }
}

void show_picture_ages(const std::unordered_map<DeviceKey, std::unique_ptr<DeviceCard>>& cards,
                       const std::function<bool(const DeviceKey& key)>& in_view, double now, double stale_after) {
  for (const auto& [key, card] : cards) card->tick_age(now, stale_after, [&in_view, &key = key] { return in_view(key); });
}

void DeviceCard::tick_age(double now, double stale_after, const std::function<bool()>& in_view) {
  const bool old = photo_ && picture_time_ && now - *picture_time_ > stale_after;
  // Only cards with something to change cost a look at their place.
  if ((old || undimmed_picture_.has_value()) && in_view()) show_age(now, stale_after);
}

}  // namespace deskmora
