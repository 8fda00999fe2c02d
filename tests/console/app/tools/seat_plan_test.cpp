// The seating map's rules without a display: the room's computers and their
// order, what each seat shows, and how edits, a smaller grid and automatic
// arrangement change the seat map.
#include "console/app/tools/seat_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/app/classroom/device_table.h"
#include "console/storage/classroom_store.h"
#include "console/ui/theme.h"
#include "support/classroom_fakes.h"
#include "support/temp_dir.h"

namespace deskmora::testing {
namespace {

const std::string LAB = ClassroomStore::room_key("School", "Lab 1");

DeviceRecord named(int number, std::string name, std::string room = "Lab 1") {
  DeviceRecord device = make_device(number, 100.0);
  device.computer_name = std::move(name);
  device.room_name = std::move(room);
  return device;
}

std::vector<std::string> names(const std::vector<DeviceRecord>& devices) {
  std::vector<std::string> out;
  for (const DeviceRecord& d : devices) out.push_back(d.computer_name);
  return out;
}

TEST(RoomDevices, TheRoomOnlyInCaseFoldedNameOrderWithEqualNamesInTableOrder) {
  DeviceTable table;
  for (const DeviceRecord& device :
       {named(1, "pc-10"), named(2, "PC-2"), named(3, "Pc-1"), named(4, "Elsewhere", "Lab 2"), named(5, "pc-1"),
        named(6, "STRASSE"), named(7, "straße")}) {
    table.put(device);
  }
  // "ß" folds to "ss": the two street names are equal and keep table order.
  EXPECT_EQ(names(room_devices(table, LAB)),
            (std::vector<std::string>{"Pc-1", "pc-1", "pc-10", "PC-2", "STRASSE", "straße"}));
  // The room key matches trimmed, case-folded names.
  EXPECT_EQ(room_devices(table, ClassroomStore::room_key(" SCHOOL ", "lab 2")).size(), 1u);
  EXPECT_TRUE(room_devices(table, "nowhere|x").empty());
}

struct SeatCase {
  const char* description;
  TextMap seats;
  bool edit_mode;
  SeatLook expected;
};

void PrintTo(const SeatCase& row, std::ostream* out) { *out << row.description; }

class SeatStates : public ::testing::TestWithParam<SeatCase> {};

TEST_P(SeatStates, ShowTheirTextAndColour) {
  TempDir data;
  ClassroomStore store(data.data_dir());
  DeviceRecord moved = make_device(9, 100.0);
  moved.computer_name = "PC-Moved";
  store.remember_devices(std::vector{moved});  // remembered, now in another room

  DeviceRecord waiting = make_device(2, 100.0);
  waiting.student_name = "";  // logged in, no name yet
  DeviceRecord signed_out = make_device(3, 100.0, false);
  const std::vector<DeviceRecord> room{make_device(1, 100.0), waiting, signed_out};
  const DevicesByIdentity by_id = by_identity(room);

  EXPECT_EQ(seat_look(4, GetParam().seats, by_id, store, GetParam().edit_mode), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeatStates,
    ::testing::Values(
        SeatCase{"logged_in", {{"4", "device-1"}}, false,
                 {SeatState::online, "โต๊ะ 5\nPC-1\nStudent 1", SEAT_LOGGED_IN, "Student 1\nPC-1"}},
        SeatCase{"logged_in_without_a_name", {{"4", "device-2"}}, false,
                 {SeatState::online, "โต๊ะ 5\nPC-2\nรอนักเรียนล็อกอิน", SEAT_LOGGED_IN,
                  "PC-2\nรอนักเรียนล็อกอิน"}},
        SeatCase{"nobody_logged_in", {{"4", "device-3"}}, true,
                 {SeatState::online, "โต๊ะ 5\nPC-3\nรอนักเรียนล็อกอิน", NAVY, "PC-3\nรอนักเรียนล็อกอิน"}},
        SeatCase{"offline_remembered", {{"4", "device-9"}}, false,
                 {SeatState::offline, "โต๊ะ 5\nPC-Moved\nออฟไลน์", SLATE, "PC-Moved\nออฟไลน์"}},
        SeatCase{"offline_never_seen", {{"4", "device-77"}}, false,
                 {SeatState::offline, "โต๊ะ 5\nเครื่องที่บันทึกไว้\nออฟไลน์", SLATE,
                  "เครื่องที่บันทึกไว้\nออฟไลน์"}},
        SeatCase{"empty", {{"3", "device-1"}}, false, {SeatState::empty, "โต๊ะ 5\nว่าง", SEAT_EMPTY, "ว่าง"}},
        SeatCase{"empty_in_edit_mode", {}, true, {SeatState::empty, "โต๊ะ 5\nว่าง", SEAT_EMPTY_EDITING, "ว่าง"}},
        SeatCase{"empty_identity", {{"4", ""}}, false, {SeatState::empty, "โต๊ะ 5\nว่าง", SEAT_EMPTY, "ว่าง"}}),
    [](const auto& p) { return std::string(p.param.description); });

// Every byte 10 px wide (so "…" and "•" take 30 each).
int ten_px_a_byte(std::string_view text) { return static_cast<int>(text.size()) * 10; }

TEST(SeatText, KeepsItsLinesAndCutsWhatIsTooWideOrTooMany) {
  struct Case {
    const char* description;
    const char* text;
    const char* compact;
    int width;
    int lines;
    const char* shown;
    bool cut;
  };
  const Case cases[] = {
      {"all fits", "Seat 1\nPC-1\nAnna", "Anna\nPC-1", 100, 3, "Seat 1\nPC-1\nAnna", false},
      {"room to spare keeps one line each", "Seat 1\nPC-1\nAnna", "Anna\nPC-1", 100, 5, "Seat 1\nPC-1\nAnna", false},
      {"a wide line is cut alone", "Seat 1\nPC-1\nAnna Schmidt", "Anna Schmidt\nPC-1", 100, 3, "Seat 1\nPC-1\nAnna Sc…",
       true},
      {"two lines show the compact text", "Seat 1\nPC-1\nAnna", "Anna\nPC-1", 100, 2, "Anna\nPC-1", true},
      {"one line joins the compact text", "Seat 1\nPC-1\nAnna", "Anna\nPC-1", 200, 1, "Anna • PC-1", true},
      // A student's name is what stays when the cell is narrow too.
      {"one line too narrow keeps the student", "Seat 1\nPC-1\nAnna", "Anna\nPC-1", 80, 1, "Anna…", true},
      {"a long student name on one line", "Seat 1\nPC-1\nAnna Schmidt", "Anna Schmidt\nPC-1", 100, 1, "Anna Sc…",
       true},
      {"an empty seat on one line", "Seat 4\nfree", "free", 100, 1, "free", true},
      {"an empty seat on two lines", "Seat 4\nfree", "free", 100, 2, "Seat 4\nfree", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    SeatLook look;
    look.text = c.text;
    look.compact = c.compact;
    const ui::FittedText fitted = fit_seat_text(look, c.width, c.lines, ten_px_a_byte);
    EXPECT_EQ(fitted.text, c.shown);
    EXPECT_EQ(fitted.cut, c.cut);
  }
}

TEST(SeatStates, AComputerNowInAnotherRoomIsOfflineOnItsOldMap) {
  TempDir data;
  ClassroomStore store(data.data_dir());
  DeviceTable table;
  table.put(named(1, "PC-1"));
  store.remember_devices(std::vector{named(1, "PC-1")});
  const TextMap seats{{"0", "device-1"}};
  const auto before = room_devices(table, LAB);
  EXPECT_EQ(seat_look(0, seats, by_identity(before), store, false).state, SeatState::online);

  table.put(named(1, "PC-1", "Lab 2"));
  const auto after = room_devices(table, LAB);
  EXPECT_EQ(seat_look(0, seats, by_identity(after), store, false),
            (SeatLook{SeatState::offline, "โต๊ะ 1\nPC-1\nออฟไลน์", SLATE, "PC-1\nออฟไลน์"}));
}

TEST(SeatStates, TwoComputersOfOneIdentityShowTheLaterInNameOrder) {
  TempDir data;
  ClassroomStore store(data.data_dir());
  DeviceRecord a = named(1, "A-PC"), b = named(2, "B-PC");
  b.device_id = a.device_id;
  const std::vector<DeviceRecord> room{a, b};
  EXPECT_EQ(seat_look(0, {{"0", a.identity().text()}}, by_identity(room), store, false).text, "โต๊ะ 1\nB-PC\nStudent 2");
}

struct EditCase {
  const char* description;
  TextMap seats;
  int seat;
  const char* identity;  // "" empties the seat
  TextMap expected;
};

void PrintTo(const EditCase& row, std::ostream* out) { *out << row.description; }

class SeatEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(SeatEdits, ChangeTheMapAsPicked) {
  const EditCase& c = GetParam();
  const TextMap result =
      std::string(c.identity).empty() ? empty_seat(c.seats, c.seat) : assign_seat(c.seats, c.seat, DeviceIdentity(c.identity));
  EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SeatEdits,
    ::testing::Values(
        EditCase{"to_an_empty_seat", {{"0", "a"}}, 5, "b", {{"0", "a"}, {"5", "b"}}},
        EditCase{"moves_from_its_old_seat", {{"0", "a"}, {"3", "b"}, {"8", "c"}}, 7, "b",
                 {{"0", "a"}, {"8", "c"}, {"7", "b"}}},
        EditCase{"over_another_computer", {{"0", "a"}, {"3", "b"}}, 0, "b", {{"0", "b"}}},
        EditCase{"the_same_computer_changes_nothing", {{"0", "a"}, {"3", "b"}, {"8", "c"}}, 3, "b",
                 {{"0", "a"}, {"3", "b"}, {"8", "c"}}},
        EditCase{"emptied", {{"0", "a"}, {"3", "b"}}, 0, "", {{"3", "b"}}},
        EditCase{"an_empty_seat_emptied_changes_nothing", {{"0", "a"}}, 4, "", {{"0", "a"}}}),
    [](const auto& p) { return std::string(p.param.description); });

TEST(SeatEdits, ASmallerGridDropsTheSeatsBeyondItAndTheOthersKeepTheirNumbers) {
  // 5 × 6 to 5 × 5: seat 7 (second row, second column) is now the second
  // row's third seat; 25 and above are gone, as is anything not a number.
  const TextMap seats{{"0", "a"}, {"7", "b"}, {"24", "c"}, {"25", "d"}, {"29", "e"}, {"x", "f"}, {"07", "g"}};
  EXPECT_EQ(seats_within(seats, 5 * 5), (TextMap{{"0", "a"}, {"7", "b"}, {"24", "c"}, {"07", "g"}}));
}

TEST(AutoArrangement, FortyComputersFillThirtySeatsInNameOrder) {
  DeviceTable table;
  // Put in reverse name order, with mixed case: the order comes from the names.
  for (int n = 40; n >= 1; --n) {
    char name[16];
    std::snprintf(name, sizeof name, n % 2 ? "pc-%02d" : "PC-%02d", n);
    table.put(named(n, name));
  }
  const std::vector<DeviceRecord> room = room_devices(table, LAB);
  const TextMap seats = auto_arrangement(room, 5 * 6);
  ASSERT_EQ(seats.size(), 30u);
  for (int seat = 0; seat < 30; ++seat) EXPECT_EQ(seat_identity(seats, seat).text(), "device-" + std::to_string(seat + 1));
  EXPECT_TRUE(seat_identity(seats, 30).empty());
  EXPECT_TRUE(auto_arrangement({}, 30).empty());
}

struct SizeCase {
  const char* text;
  std::optional<int> shown;  // what the grid takes before applying
  int applied;               // what applying gives, the last good size being 5
};

TEST(GridSize, SpinBoxTextBeforeAndAfterApplying) {
  const SizeCase cases[] = {
      {"6", 6, 6},      {" 12 ", 12, 12}, {"1", 1, 1},       {"0", std::nullopt, 1},
      {"-3", std::nullopt, 1}, {"40", std::nullopt, 12}, {"abc", std::nullopt, 5}, {"", std::nullopt, 5},
      {"4.5", std::nullopt, 5}, {"99999999999999999999", std::nullopt, 12},
  };
  for (const SizeCase& c : cases) {
    EXPECT_EQ(grid_size_of(c.text), c.shown) << '"' << c.text << '"';
    EXPECT_EQ(clamped_grid_size(c.text, 5), c.applied) << '"' << c.text << '"';
  }
}

TEST(PickerEntries, EmptySeatFirstThenNameStudentAddress) {
  DeviceRecord anonymous = make_device(2, 100.0, false);
  const std::vector<DeviceRecord> devices{make_device(1, 100.0), anonymous, make_device(3, 100.0)};
  EXPECT_EQ(picker_entries(devices), (std::vector<std::string>{"— โต๊ะว่าง —", "PC-1 • Student 1 • 10.9.0.1",
                                                               "PC-2 • 10.9.0.2", "PC-3 • Student 3 • 10.9.0.3"}));
  EXPECT_EQ(preselected_entry(devices, DeviceIdentity("device-3")), 3u);
  EXPECT_EQ(preselected_entry(devices, DeviceIdentity("device-44")), 0u);
  EXPECT_EQ(preselected_entry(devices, DeviceIdentity()), 0u);
  // Two computers of one identity: the last one's entry.
  std::vector<DeviceRecord> twins{make_device(1, 100.0), make_device(2, 100.0)};
  twins[1].device_id = twins[0].device_id;
  EXPECT_EQ(preselected_entry(twins, DeviceIdentity("device-1")), 2u);
}

TEST(PickerEntries, ComputersOnADeskSayWhich) {
  DeviceRecord anonymous = make_device(2, 100.0, false);
  const std::vector<DeviceRecord> devices{make_device(1, 100.0), anonymous, make_device(3, 100.0)};
  // device-3 twice in a hand-edited file: its lowest desk; keys that are no
  // seat number and identities of other rooms mark nothing.
  const TextMap seats{{"11", "device-3"}, {"4", "device-3"}, {"0", "device-2"}, {"x", "device-1"}, {"2", "device-9"}};
  EXPECT_EQ(picker_entries(devices, seats),
            (std::vector<std::string>{"— โต๊ะว่าง —", "PC-1 • Student 1 • 10.9.0.1", "PC-2 • 10.9.0.2 • อยู่โต๊ะ 1",
                                      "PC-3 • Student 3 • 10.9.0.3 • อยู่โต๊ะ 5"}));
}

TEST(PickerSearch, KeepsTheEmptySeatAndWhatHoldsTheText) {
  const std::vector<std::string> entries{"— โต๊ะว่าง —", "LAB-PC01 • ด.ช. สมชาย ใจดี • 10.0.0.1 • อยู่โต๊ะ 3",
                                         "lab-pc02 • Anna Schmidt • 10.0.0.2", "LAB-PC12 • 10.0.0.12 • อยู่โต๊ะ 12"};
  struct Case {
    const char* query;
    std::vector<std::size_t> shown;
  };
  const Case cases[] = {
      {"", {0, 1, 2, 3}},          {"   ", {0, 1, 2, 3}},   {"lab-pc0", {0, 1, 2}}, {"LAB-PC02", {0, 2}},
      {"anna", {0, 2}},            {"ANNA SCHMIDT", {0, 2}}, {"สมชาย", {0, 1}},     {" 10.0.0.1 ", {0, 1, 3}},
      {"อยู่โต๊ะ", {0, 1, 3}},       {"โต๊ะ 12", {0, 3}},      {"xyz", {0}},          {"โต๊ะว่าง", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(matching_entries(entries, c.query), c.shown) << '"' << c.query << '"';
}

TEST(ArrangeOverflow, TheGridThatSeatsEveryComputer) {
  struct Case {
    std::size_t count;
    int rows;
    int columns;
    std::optional<GridSize> larger;
  };
  const Case cases[] = {
      {30, 5, 6, std::nullopt},  {0, 5, 6, std::nullopt},     {31, 5, 6, GridSize{6, 6}},
      {40, 5, 6, GridSize{7, 6}}, {72, 5, 6, GridSize{12, 6}}, {73, 5, 6, GridSize{12, 7}},
      {144, 1, 1, GridSize{12, 12}}, {200, 5, 6, GridSize{12, 12}}, {145, 12, 12, std::nullopt},
      {13, 12, 1, GridSize{12, 2}}, {13, 1, 12, GridSize{2, 12}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(grid_for(c.count, c.rows, c.columns), c.larger) << c.count << " in " << c.rows << " × " << c.columns;
}

TEST(ArrangeOverflow, SaysHowManyFoundNoDesk) {
  EXPECT_EQ(arrange_overflow_question(30, 10, {7, 6}),
            "จัดที่นั่งได้ 30 เครื่อง อีก 10 เครื่องไม่มีที่นั่ง\n\nขยายผังเป็น 7 แถว × 6 คอลัมน์ ให้นั่งครบทุกเครื่องหรือไม่?");
  EXPECT_EQ(arrange_overflow_question(30, 170, {12, 12}),
            "จัดที่นั่งได้ 30 เครื่อง อีก 170 เครื่องไม่มีที่นั่ง\n\nขยายผังเป็น 12 แถว × 12 คอลัมน์ (ยังเหลือ 56 "
            "เครื่องที่ไม่มีที่นั่ง) หรือไม่?");
  EXPECT_EQ(arrange_overflow_notice(144, 6),
            "จัดที่นั่งได้ 144 เครื่อง อีก 6 เครื่องไม่มีที่นั่ง\n\nผังมีขนาดใหญ่สุดแล้ว (12 × 12)");
}

}  // namespace
}  // namespace deskmora::testing
