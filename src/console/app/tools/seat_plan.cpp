#include "console/app/tools/seat_plan.h"

#include <algorithm>

#include "console/ui/theme.h"
#include "lan_protocol/text.h"

namespace deskmora {

namespace lp = lan_protocol;

namespace {

bool decimal_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<DeviceRecord> room_devices(const DeviceTable& table, std::string_view room_key) {
  struct Keyed {
    std::string folded_name;
    const DeviceRecord* record;
  };
  std::vector<Keyed> keyed;
  for (const auto& [key, entry] : table) {
    const DeviceRecord& record = entry.record;
    if (ClassroomStore::room_key(record.school_name, record.room_name) == room_key)
      keyed.push_back({lp::case_fold(record.computer_name), &record});
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.folded_name < b.folded_name; });
  std::vector<DeviceRecord> devices;
  devices.reserve(keyed.size());
  for (const Keyed& k : keyed) devices.push_back(*k.record);
  return devices;
}

DevicesByIdentity by_identity(const std::vector<DeviceRecord>& devices) {
  DevicesByIdentity map;
  map.reserve(devices.size());
  for (const DeviceRecord& device : devices) map[device.identity()] = &device;
  return map;
}

DeviceIdentity seat_identity(const TextMap& seats, int seat) { return DeviceIdentity(seats.get(std::to_string(seat))); }

SeatLook seat_look(int seat, const TextMap& seats, const DevicesByIdentity& room, const ClassroomStore& store,
                   bool edit_mode) {
  const std::string label = "โต๊ะ " + std::to_string(seat + 1) + "\n";
  const DeviceIdentity identity = seat_identity(seats, seat);
  if (identity.empty()) {
    return {SeatState::empty, label + "ว่าง", edit_mode ? SEAT_EMPTY_EDITING : SEAT_EMPTY, "ว่าง"};
  }
  if (auto found = room.find(identity); found != room.end()) {
    const DeviceRecord& device = *found->second;
    const std::string& computer = device.computer_name;
    const char* background = device.logged_in ? SEAT_LOGGED_IN : NAVY;
    if (device.student_name.empty()) {
      // Nobody to look for yet: the computer tells the desk.
      return {SeatState::online, label + computer + "\nรอนักเรียนล็อกอิน", background,
              computer + "\nรอนักเรียนล็อกอิน"};
    }
    return {SeatState::online, label + computer + "\n" + device.student_name, background,
            device.student_name + "\n" + computer};
  }
  const std::optional<RememberedDevice> remembered = store.remembered_device(identity);
  const std::string shown =
      (remembered ? remembered->computer_name : std::nullopt).value_or("เครื่องที่บันทึกไว้") + "\nออฟไลน์";
  return {SeatState::offline, label + shown, SLATE, shown};
}

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace

ui::FittedText fit_seat_text(const SeatLook& look, int width, int lines, const ui::MeasureText& measure) {
  std::vector<std::string_view> parts = lines_of(look.text);
  lines = std::max(lines, 1);
  bool cut = false;
  if (parts.size() > static_cast<std::size_t>(lines) && !look.compact.empty()) {
    parts = lines_of(look.compact);
    cut = true;
  }
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (shown.size() + 1 == static_cast<std::size_t>(lines) && i + 1 < parts.size()) {
      std::string rest(parts[i]);
      for (std::size_t j = i + 1; j < parts.size(); ++j) rest.append(" • ").append(parts[j]);
      shown.push_back(std::move(rest));
      break;
    }
    shown.emplace_back(parts[i]);
  }
  ui::FittedText out;
  out.cut = cut;
  for (const std::string& line : shown) {
    ui::FittedText fitted = ui::fit_text(line, width, 1, measure);
    out.cut = out.cut || fitted.cut;
    if (!out.text.empty()) out.text += '\n';
    out.text += fitted.text;
  }
  return out;
}

TextMap assign_seat(const TextMap& seats, int seat, const DeviceIdentity& identity) {
  const std::string number = std::to_string(seat);
  TextMap out;
  for (const auto& [key, value] : seats) {
    if (key == number) {
      out.set(key, identity.text());
    } else if (value != identity.text()) {
      out.set(key, value);
    }
  }
  if (!out.contains(number)) out.set(number, identity.text());
  return out;
}

TextMap empty_seat(const TextMap& seats, int seat) {
  const std::string number = std::to_string(seat);
  TextMap out;
  for (const auto& [key, value] : seats)
    if (key != number) out.set(key, value);
  return out;
}

TextMap seats_within(const TextMap& seats, long long limit) {
  TextMap out;
  for (const auto& [key, value] : seats) {
    if (!decimal_digits(key)) continue;
    const auto number = lp::Integer::from_decimal(key);
    if (number && *number < lp::Integer(static_cast<std::int64_t>(limit))) out.set(key, value);
  }
  return out;
}

TextMap auto_arrangement(const std::vector<DeviceRecord>& room, long long limit) {
  TextMap out;
  for (std::size_t i = 0; i < room.size() && static_cast<long long>(i) < limit; ++i)
    out.set(std::to_string(i), room[i].identity().text());
  return out;
}

std::optional<int> grid_size_of(std::string_view spin_text) {
  const auto number = lp::parse_integer_text(spin_text);
  if (!number || *number < lp::Integer(LAYOUT_MIN_SIZE) || lp::Integer(LAYOUT_MAX_SIZE) < *number) return std::nullopt;
  return static_cast<int>(number->clamp(LAYOUT_MIN_SIZE, LAYOUT_MAX_SIZE));
}

int clamped_grid_size(std::string_view spin_text, int last_good) {
  const auto number = lp::parse_integer_text(spin_text);
  if (!number) return last_good;
  return static_cast<int>(number->clamp(LAYOUT_MIN_SIZE, LAYOUT_MAX_SIZE));
}

std::vector<std::string> picker_entries(const std::vector<DeviceRecord>& devices, const TextMap& seats) {
  // identity -> its lowest desk; the map's keys are decimal seat numbers.
  std::unordered_map<DeviceIdentity, long long> desk_of;
  for (const auto& [key, identity] : seats) {
    if (!decimal_digits(key) || key.size() > 4 || identity.empty()) continue;
    const long long number = std::stoll(key);
    const auto [at, added] = desk_of.emplace(DeviceIdentity(identity), number);
    if (!added) at->second = std::min(at->second, number);
  }
  std::vector<std::string> entries{"— โต๊ะว่าง —"};
  for (const DeviceRecord& device : devices) {
    std::string entry = device.computer_name;
    if (!device.student_name.empty()) entry += " • " + device.student_name;
    entry += " • " + device.address;
    if (const auto at = desk_of.find(device.identity()); at != desk_of.end())
      entry += " • อยู่โต๊ะ " + std::to_string(at->second + 1);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::size_t> matching_entries(const std::vector<std::string>& entries, std::string_view query) {
  const std::string wanted = lp::case_fold(lp::trim(query));
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (i == 0 || lp::case_fold(entries[i]).find(wanted) != std::string::npos) shown.push_back(i);
  return shown;
}

std::optional<GridSize> grid_for(std::size_t count, int rows, int columns) {
  const auto seats = [](int r, int c) { return static_cast<std::size_t>(r) * static_cast<std::size_t>(c); };
  if (count <= seats(rows, columns)) return std::nullopt;
  if (rows >= LAYOUT_MAX_SIZE && columns >= LAYOUT_MAX_SIZE) return std::nullopt;
  GridSize larger{rows, columns};
  while (larger.rows < LAYOUT_MAX_SIZE && seats(larger.rows, larger.columns) < count) ++larger.rows;
  while (larger.columns < LAYOUT_MAX_SIZE && seats(larger.rows, larger.columns) < count) ++larger.columns;
  return larger;
}

std::string arrange_overflow_question(std::size_t seated, std::size_t left_out, GridSize larger) {
  const std::size_t desks = static_cast<std::size_t>(larger.rows) * static_cast<std::size_t>(larger.columns);
  const std::size_t still_out = seated + left_out > desks ? seated + left_out - desks : 0;
  std::string text = "จัดที่นั่งได้ " + std::to_string(seated) + " เครื่อง อีก " + std::to_string(left_out) +
                     " เครื่องไม่มีที่นั่ง\n\nขยายผังเป็น " + std::to_string(larger.rows) + " แถว × " +
                     std::to_string(larger.columns) + " คอลัมน์";
  text += still_out == 0 ? std::string(" ให้นั่งครบทุกเครื่องหรือไม่?")
                         : " (ยังเหลือ " + std::to_string(still_out) + " เครื่องที่ไม่มีที่นั่ง) หรือไม่?";
  return text;
}

std::string arrange_overflow_notice(std::size_t seated, std::size_t left_out) {
  return "จัดที่นั่งได้ " + std::to_string(seated) + " เครื่อง อีก " + std::to_string(left_out) +
         " เครื่องไม่มีที่นั่ง\n\nผังมีขนาดใหญ่สุดแล้ว (" + std::to_string(LAYOUT_MAX_SIZE) + " × " +
         std::to_string(LAYOUT_MAX_SIZE) + ")";
}

std::size_t preselected_entry(const std::vector<DeviceRecord>& devices, const DeviceIdentity& current) {
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (devices[i].identity() == current) chosen = i + 1;
  return chosen;
}

}  // namespace deskmora
