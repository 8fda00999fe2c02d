// The attendance export goes through a temporary file beside the chosen one:
// whatever fails, the folder afterwards holds exactly what it held before,
// and an export that succeeds leaves nothing but the file; what an export
// cut off long ago left there goes with the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "console/storage/classroom_store.h"
#include "storage_test_support.h"

#ifdef _WIN32
#include "console/platform/windows_headers.h"
#else
// Windows' codes for the same refusals, named as its headers name them.
constexpr unsigned long ERROR_PATH_NOT_FOUND = 3;
constexpr unsigned long ERROR_ACCESS_DENIED = 5;
#endif

namespace deskmora {
namespace {

namespace fs = std::filesystem;
using storage_test::at;
using storage_test::FailingOps;
using storage_test::FaultAt;
using storage_test::make_device;
using storage_test::read_file;
using storage_test::ScratchDir;
using storage_test::write_file;

constexpr const char* kDate = "2026-02-03";
constexpr const char* kOldList = "last week's list\r\n";

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class ExportTest : public ::testing::Test {
 protected:
  ExportTest() {
    fs::create_directories(out_);
    write_file(out_ / "attendance.csv", kOldList);
  }

  ClassroomStore open(std::shared_ptr<FileOps> ops = system_file_ops()) {
    StoreOptions options;
    options.file_ops = std::move(ops);
    ClassroomStore store(dir_.path() / "data", options);
    store.record_attendance(std::vector{make_device({.computer_name = "PC-1", .student_name = "สมชาย"})},
                            at(2026, 2, 3, 8, 5, 0));
    return store;
  }

  ScratchDir dir_;
  fs::path out_ = dir_.path() / "out";
};

TEST_F(ExportTest, ReplacesTheFileAndLeavesNothingElse) {
  ClassroomStore store = open();
  EXPECT_EQ(store.export_attendance_csv(out_ / "attendance.csv", kDate), 1u);
  EXPECT_EQ(read_file(out_ / "attendance.csv"),
            "\xEF\xBB\xBF" "วันที่,ชื่อผู้เรียน,ชื่อเครื่อง,โรงเรียน,ห้อง,IP,เวลาแรก,เวลาล่าสุด\r\n"
            "2026-02-03,สมชาย,PC-1,School,Room 1,10.0.0.1,08:05:00,08:05:00\r\n");
  EXPECT_EQ(names_in(out_), (std::set<std::string>{"attendance.csv"}));
}

// What the folder may hold beside the teacher's file before an export.
enum class Entry { file, folder, link };

struct LeftoverCase {
  const char* description;
  const char* name;
  Entry entry;
  int minutes_old;
  bool removed;
};

void PrintTo(const LeftoverCase& row, std::ostream* out) { *out << row.description; }

class ExportLeftover : public ExportTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(ExportLeftover, OnlyOldTemporaryFilesOfOurNamingGo) {
  const LeftoverCase& row = GetParam();
#ifdef _WIN32
  if (row.entry == Entry::link) GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
  const fs::path path = out_ / row.name;
  write_file(out_ / "linked.txt", "the teacher's");
  switch (row.entry) {
    case Entry::file: write_file(path, "half an export"); break;
    case Entry::folder: fs::create_directory(path); break;
    case Entry::link: fs::create_symlink(out_ / "linked.txt", path); break;
  }
  // Through a link this dates the file it leads to. A folder is never
  // removed whatever its age, and Windows' library cannot date one.
  const fs::file_time_type written = fs::file_time_type::clock::now() - std::chrono::minutes(row.minutes_old);
  if (row.entry == Entry::folder) {
    std::error_code undated;
    fs::last_write_time(path, written, undated);
  } else {
    fs::last_write_time(path, written);
  }
  std::set<std::string> expected = names_in(out_);
  if (row.removed) expected.erase(row.name);

  ClassroomStore store = open();
  EXPECT_EQ(store.export_attendance_csv(out_ / "attendance.csv", kDate), 1u);
  EXPECT_EQ(names_in(out_), expected);
  EXPECT_EQ(read_file(out_ / "linked.txt"), "the teacher's");
  EXPECT_NE(read_file(out_ / "attendance.csv"), kOldList);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, ExportLeftover,
    ::testing::Values(
        LeftoverCase{"of_this_file", ".attendance.csv.0123456789abcdef.tmp", Entry::file, 6, true},
        LeftoverCase{"of_another_file_of_the_folder", ".week 1.csv.fedcba9876543210.tmp", Entry::file, 600, true},
        LeftoverCase{"of_a_name_with_dots", ".class.3-2.csv.00000000ffffffff.tmp", Entry::file, 60, true},
        LeftoverCase{"still_being_written", ".attendance.csv.0123456789abcdef.tmp", Entry::file, 1, false},
        LeftoverCase{"capital_digits", ".attendance.csv.0123456789ABCDEF.tmp", Entry::file, 60, false},
        LeftoverCase{"fifteen_digits", ".attendance.csv.0123456789abcde.tmp", Entry::file, 60, false},
        LeftoverCase{"seventeen_digits", ".attendance.csv.0123456789abcdef0.tmp", Entry::file, 60, false},
        LeftoverCase{"not_a_digit", ".attendance.csv.0123456789abcdeg.tmp", Entry::file, 60, false},
        LeftoverCase{"not_hidden", "attendance.csv.0123456789abcdef.tmp", Entry::file, 60, false},
        LeftoverCase{"no_name", "..0123456789abcdef.tmp", Entry::file, 60, false},
        LeftoverCase{"no_dot_before_the_digits", ".attendance.csv0123456789abcdef.tmp", Entry::file, 60, false},
        LeftoverCase{"another_ending", ".attendance.csv.0123456789abcdef.tmp.bak", Entry::file, 60, false},
        LeftoverCase{"the_teachers_own", "notes.tmp", Entry::file, 60, false},
        LeftoverCase{"a_folder", ".attendance.csv.0123456789abcdef.tmp", Entry::folder, 60, false},
        LeftoverCase{"a_link", ".attendance.csv.0123456789abcdef.tmp", Entry::link, 60, false}),
    [](const auto& p) { return std::string(p.param.description); });

TEST(ExportTempName, TheNamesGivenAreTheNamesRecognised) {
  for (const char8_t* name : {u8"attendance.csv", u8"เช็กชื่อ 2026-02-03.csv", u8".hidden", u8"a.b.c", u8"x"}) {
    const fs::path destination = fs::path("some") / "folder" / fs::path(std::u8string(name));
    const fs::path temp = temp_path_beside(destination);
    EXPECT_EQ(temp.parent_path(), destination.parent_path()) << temp;
    const std::u8string temp_name = temp.filename().u8string();
    EXPECT_TRUE(is_temp_name(std::string(temp_name.begin(), temp_name.end()))) << temp;
    EXPECT_NE(temp, temp_path_beside(destination)) << "random digits";
  }
}

struct FaultCase {
  const char* description;
  FaultAt fault;
  std::size_t byte_budget;
};

void PrintTo(const FaultCase& row, std::ostream* out) { *out << row.description; }

class ExportFault : public ExportTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ExportFault, KeepsTheOldFileAndNamesTheChosenOne) {
  auto ops = std::make_shared<FailingOps>();
  ClassroomStore store = open(ops);
  ops->fault = GetParam().fault;
  ops->byte_budget = GetParam().byte_budget;
  try {
    store.export_attendance_csv(out_ / "attendance.csv", kDate);
    ADD_FAILURE() << "the export did not fail";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.path1(), out_ / "attendance.csv");
    EXPECT_EQ(error.code(), std::make_error_code(std::errc::no_space_on_device));
  }
  EXPECT_EQ(read_file(out_ / "attendance.csv"), kOldList);
  EXPECT_EQ(names_in(out_), (std::set<std::string>{"attendance.csv"}));
}

INSTANTIATE_TEST_SUITE_P(Faults, ExportFault,
                         ::testing::Values(FaultCase{"open", FaultAt::open, 0},
                                         FaultCase{"write_nothing", FaultAt::write_after_bytes, 0},
                                         FaultCase{"write_the_header_only", FaultAt::write_after_bytes, 60},
                                         FaultCase{"flush_to_disk", FaultAt::sync, 0},
                                         FaultCase{"close", FaultAt::close, 0},
                                         FaultCase{"rename", FaultAt::rename, 0}),
                         [](const auto& p) { return std::string(p.param.description); });

// Real refusals of the operating system (the tests run as root, for whom no
// permission bit is a refusal).
struct RefusalCase {
  const char* description;
  const char* destination;  // under the output folder
  std::errc expected;
  unsigned long windows_error;  // what Windows says instead (its own codes)
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.description; }

class ExportRefused : public ExportTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ExportRefused, ReportsTheSystemsErrorAndChangesNothing) {
  fs::create_directories(out_ / "a folder");
  write_file(out_ / "a file", "x");
  const std::set<std::string> before = names_in(out_);
  ClassroomStore store = open();
  try {
    store.export_attendance_csv(out_ / GetParam().destination, kDate);
    ADD_FAILURE() << "the export did not fail";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.path1(), out_ / GetParam().destination);
#ifdef _WIN32
    // By value and name: the filesystem library's system category need not
    // be the same object as the one this program sees.
    EXPECT_EQ(error.code().value(), static_cast<int>(GetParam().windows_error));
    EXPECT_STREQ(error.code().category().name(), std::system_category().name());
#else
    EXPECT_EQ(error.code(), std::make_error_code(GetParam().expected));
#endif
  }
  EXPECT_EQ(names_in(out_), before);
  EXPECT_TRUE(fs::is_empty(out_ / "a folder"));
  EXPECT_EQ(read_file(out_ / "attendance.csv"), kOldList);
}

INSTANTIATE_TEST_SUITE_P(Refusals, ExportRefused,
                         ::testing::Values(RefusalCase{"destination_is_a_folder", "a folder", std::errc::is_a_directory,
                                                     ERROR_ACCESS_DENIED},
                                         RefusalCase{"folder_is_a_file", "a file/attendance.csv",
                                                     std::errc::not_a_directory, ERROR_PATH_NOT_FOUND},
                                         RefusalCase{"folder_missing", "missing/attendance.csv",
                                                     std::errc::no_such_file_or_directory, ERROR_PATH_NOT_FOUND}),
                         [](const auto& p) { return std::string(p.param.description); });

}  // namespace
}  // namespace deskmora
