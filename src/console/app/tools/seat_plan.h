// The seating map without its widgets: which computers belong to the room,
// what each seat shows, and how the teacher's edits change the seat map
// (seat number -> device identity). Seats are numbered row × columns +
// column from 0 and keep their numbers when the grid changes size.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/app/classroom/device_table.h"
#include "console/storage/classroom_store.h"
#include "console/storage/text_map.h"
#include "console/ui/text_fit.h"

namespace deskmora {

// How often the open map follows logins and computers coming and going.
inline constexpr int SEATING_REFRESH_MS = 1500;

// The computers of the device table whose school and room form `room_key`,
// sorted by case-folded computer name (by character code; equal names keep
// table order). Computers unseen for up to 25 s are still in the table.
std::vector<DeviceRecord> room_devices(const DeviceTable& table, std::string_view room_key);

// The room's computers by identity; of two sharing one, the later in sorted
// order wins. Pointers into `devices`.
using DevicesByIdentity = std::unordered_map<DeviceIdentity, const DeviceRecord*>;
DevicesByIdentity by_identity(const std::vector<DeviceRecord>& devices);

enum class SeatState { online, offline, empty };

struct SeatLook {
  SeatState state = SeatState::empty;
  std::string text;        // lines separated by "\n"
  std::string background;  // a theme colour
  // What a cell too low for `text` shows, most telling line first: the
  // desk number goes (the cell's place tells it), and a student's name comes
  // before the computer's, since in a crowded room the teacher looks for
  // the student.
  std::string compact;

  friend bool operator==(const SeatLook&, const SeatLook&) = default;
};

// A seat's look as it fits a button `width` px wide with room for `lines`
// lines: each line of its text on a line of its own, cut between grapheme
// clusters with "…" where it is too wide. A button with fewer lines than the
// text shows the compact text instead, what is left over joined by " • " on
// its last line. `cut` tells that something had to go.
ui::FittedText fit_seat_text(const SeatLook& look, int width, int lines, const ui::MeasureText& measure);

// The identity on `seat`, empty for an empty seat.
DeviceIdentity seat_identity(const TextMap& seats, int seat);

// What seat `seat` shows: its computer and student while the computer is one
// of the room's, the name the store remembers for it ("ออฟไลน์") when it is
// not, or "ว่าง" in a colour that tells edit mode. The store is only read.
SeatLook seat_look(int seat, const TextMap& seats, const DevicesByIdentity& room, const ClassroomStore& store,
                   bool edit_mode);

// `identity` on `seat`, taken off any other seat it held (a computer sits
// at one desk). Other seats keep their places in the map.
TextMap assign_seat(const TextMap& seats, int seat, const DeviceIdentity& identity);
// `seat` made empty.
TextMap empty_seat(const TextMap& seats, int seat);
// Only the seats a grid of `limit` seats has, by the store's own rule
// (decimal digits, below the limit).
TextMap seats_within(const TextMap& seats, long long limit);
// The room's computers in order on seats "0", "1", ... up to `limit`.
TextMap auto_arrangement(const std::vector<DeviceRecord>& room, long long limit);

// A spin box's text as a grid size: a whole number within 1..12, else
// nothing (the grid then keeps showing the last good size).
std::optional<int> grid_size_of(std::string_view spin_text);
// The size applying it gives: a whole number clamped to 1..12, or
// `last_good` for text that is no number.
int clamped_grid_size(std::string_view spin_text, int last_good);

// The device picker's lines: "— โต๊ะว่าง —", then per computer its name,
// " • " and the student's name when there is one, " • " and the address,
// and for a computer that already sits on a desk of `seats` (the lowest
// when the map has it twice), " • อยู่โต๊ะ {n}".
std::vector<std::string> picker_entries(const std::vector<DeviceRecord>& devices, const TextMap& seats = {});
// The device picker's search: the indexes of the entries whose text holds
// `query` (trimmed), compared case-folded; the empty-seat entry (0) always.
std::vector<std::size_t> matching_entries(const std::vector<std::string>& entries, std::string_view query);

// "จัดอัตโนมัติ" when the room has more computers than desks: the grid that
// seats `count` computers, its columns kept and rows added up to 12, then
// columns added; 12 × 12 at most. Nothing when they fit already or the grid
// cannot grow.
struct GridSize {
  int rows;
  int columns;
  friend bool operator==(const GridSize&, const GridSize&) = default;
};
std::optional<GridSize> grid_for(std::size_t count, int rows, int columns);
// The question after an arrangement that left `left_out` computers without
// a desk, offering `larger` (which may still leave some out).
std::string arrange_overflow_question(std::size_t seated, std::size_t left_out, GridSize larger);
// The notice when the grid is already as large as it goes.
std::string arrange_overflow_notice(std::size_t seated, std::size_t left_out);
// The line picked at first: the last computer whose identity is `current`,
// else the empty-seat line (0).
std::size_t preselected_entry(const std::vector<DeviceRecord>& devices, const DeviceIdentity& current);

}  // namespace deskmora
