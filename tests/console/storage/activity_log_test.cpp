#include "console/storage/activity_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/platform/line_end.h"
#include "console/storage/classroom_store.h"
#include "console/storage/store_json.h"
#include "lan_protocol/text.h"
#include "support/log_tail_model.h"
#include "storage_test_support.h"

namespace deskmora {
namespace {

namespace lp = lan_protocol;
namespace fs = std::filesystem;
using storage_test::at;
using storage_test::make_device;
using storage_test::read_file;
using storage_test::ScratchDir;
using storage_test::write_file;

class AuditTest : public ::testing::Test {
 protected:
  ClassroomStore open() {
    StoreOptions options;
    options.clock = [this] { return now_; };
    return ClassroomStore(dir_.path(), options);
  }
  fs::path log_path() const { return dir_ / AUDIT_FILE_NAME; }

  static std::vector<std::string> actions(const std::vector<lp::Object>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
      const lp::Value* a = e.find("action");
      out.push_back(a && a->is_string() ? a->as_string() : "?");
    }
    return out;
  }
  static std::vector<std::string> actions(const std::vector<AuditRow>& rows) {
    std::vector<std::string> out;
    for (const AuditRow& row : rows) out.push_back(row.action);
    return out;
  }
  // The entries as they stand in the file.
  std::vector<lp::Object> entries() const { return read_audit_entries(log_path(), AUDIT_DEFAULT_LIMIT); }

  ScratchDir dir_;
  LocalTime now_ = at(2026, 12, 20, 8, 0, 0, 7 * 3600);
};

TEST_F(AuditTest, FirstEntryCreatesTheFileWithOneLine) {
  ClassroomStore store = open();
  EXPECT_TRUE(store.audit_rows().empty());
  EXPECT_FALSE(fs::exists(log_path()));
  const std::vector devices = {
      make_device({.computer_name = "PC-01", .student_name = "สมชาย", .address = "10.0.0.5", .device_id = "dev-1"}),
      make_device({.computer_name = "PC \"2\"", .student_name = "", .school_name = "S", .room_name = "R"}),
  };
  store.audit(LogAction::lock, devices, "partial", "PC \"2\": หมดเวลา\nline two");
  EXPECT_EQ(read_file(log_path()),
            std::string(R"({"timestamp":"2026-12-20T08:00:00+07:00","action":"lock","devices":[)"
                        R"({"identity":"dev-1","computer_name":"PC-01","student_name":"สมชาย","address":"10.0.0.5"},)"
                        R"({"identity":"s|r|pc \"2\"","computer_name":"PC \"2\"","student_name":"","address":"10.0.0.1"}],)"
                        R"("result":"partial","details":"PC \"2\": หมดเวลา\nline two"})") +
                std::string(LINE_END));
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0], audit_entry(now_, LogAction::lock, devices, "partial", "PC \"2\": หมดเวลา\nline two"));
  EXPECT_EQ(store.audit_rows(), (std::vector<AuditRow>{{"2026-12-20T08:00:00+07:00", "lock", {"PC-01", "PC \"2\""},
                                                         "partial", "PC \"2\": หมดเวลา\nline two"}}));
}

TEST_F(AuditTest, EmptyDevicesAndDefaultDetails) {
  ClassroomStore store = open();
  store.audit(LogAction::remote_request, {}, "denied");
  EXPECT_EQ(read_file(log_path()), std::string(R"({"timestamp":"2026-12-20T08:00:00+07:00","action":"remote_request",)"
                                          R"("devices":[],"result":"denied","details":""})") +
                                  std::string(LINE_END));
}

TEST_F(AuditTest, TimestampCarriesTheOffset) {
  const struct {
    LocalTime now;
    const char* timestamp;
  } cases[] = {
      {at(2026, 12, 20, 8, 0, 0, 0), "2026-12-20T08:00:00+00:00"},
      {at(2026, 7, 1, 13, 4, 5, -(3 * 3600 + 30 * 60)), "2026-07-01T13:04:05-03:30"},
      {at(2026, 1, 9, 23, 59, 59, 5 * 3600 + 45 * 60), "2026-01-09T23:59:59+05:45"},
  };
  ClassroomStore store = open();
  for (const auto& c : cases) {
    now_ = c.now;
    store.audit(LogAction::message, {}, "success", "");
  }
  const auto rows = store.audit_rows();
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(rows[std::size(cases) - 1 - i].timestamp, cases[i].timestamp);
}

TEST_F(AuditTest, DetailsCutToAThousandCodePoints) {
  // Consonant, vowel mark and tone mark: each counts as one code point.
  std::string thai;
  while (lp::code_point_count(thai) < 1001) thai += "กิ่";
  const std::string details = lp::first_code_points(thai, 1001);
  ASSERT_EQ(lp::code_point_count(details), 1001u);
  const struct {
    std::string details;
    std::string kept;
  } cases[] = {
      {details, lp::first_code_points(thai, 1000)},
      {lp::first_code_points(thai, 1000), lp::first_code_points(thai, 1000)},
      {std::string(1001, 'x'), std::string(1000, 'x')},
      {"สำเร็จ 3 เครื่อง", "สำเร็จ 3 เครื่อง"},
  };
  for (const auto& c : cases) {
    const auto entry = audit_entry(now_, LogAction::message, {}, "success", c.details);
    EXPECT_EQ(entry.find("details")->as_string(), c.kept);
    EXPECT_LE(lp::code_point_count(entry.find("details")->as_string()), AUDIT_DETAILS_LIMIT);
  }
  ClassroomStore store = open();
  store.audit(LogAction::message, {}, "failed", details);
  EXPECT_EQ(store.audit_rows()[0].details, cases[0].kept);
}

TEST_F(AuditTest, NewestLineFirstWhateverTheClockSays) {
  ClassroomStore store = open();
  now_ = at(2026, 12, 20, 9, 0, 0);
  store.audit(LogAction::lock, {}, "success");
  now_ = at(2026, 12, 20, 8, 0, 0);  // clock set back
  store.audit(LogAction::unlock, {}, "success");
  EXPECT_EQ(actions(store.audit_rows()), (std::vector<std::string>{"unlock", "lock"}));
}

struct LimitCase {
  const char* description;
  std::vector<std::string> lines;  // file content, each followed by LF
  std::int64_t limit;
  std::vector<std::string> actions;
};

void PrintTo(const LimitCase& row, std::ostream* out) { *out << row.description; }

class AuditLimit : public AuditTest, public ::testing::WithParamInterface<LimitCase> {};

std::string good(const char* action) { return std::string(R"({"action":")") + action + R"("})"; }

TEST_P(AuditLimit, TakesTheLastLinesAndSkipsBadOnes) {
  std::string content;
  for (const auto& line : GetParam().lines) content += line + "\n";
  write_file(log_path(), content);
  EXPECT_EQ(actions(open().audit_rows(GetParam().limit)), GetParam().actions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuditLimit,
    ::testing::Values(
        LimitCase{"limit_zero_last_line_only", {good("a"), good("b"), good("c")}, 0, {"c"}},
        LimitCase{"negative_limit_last_line_only", {good("a"), good("b")}, -7, {"b"}},
        LimitCase{"fewer_lines_than_limit", {good("a"), good("b")}, 300, {"b", "a"}},
        LimitCase{"exact_limit", {good("a"), good("b"), good("c")}, 2, {"c", "b"}},
        LimitCase{"bad_lines_use_up_their_place",
                  {good("a"), good("b"), "", "[1]", "{\"broken\":", "5", "\"text\"", good("c")},
                  6,
                  {"c"}},
        LimitCase{"bad_lines_among_good", {good("a"), "null", good("b"), "   ", good("c")}, 300, {"c", "b", "a"}},
        LimitCase{"not_utf8_skipped", {good("a"), "{\"action\":\"\xFF\"}", good("b")}, 300, {"b", "a"}},
        LimitCase{"last_line_bad_with_limit_zero", {good("a"), "{"}, 0, {}},
        LimitCase{"blank_last_line_counts", {good("a"), ""}, 1, {}}),
    [](const auto& p) { return std::string(p.param.description); });

TEST_F(AuditTest, MissingOrUnreadableLogGivesNothing) {
  EXPECT_TRUE(read_audit_entries(log_path(), 300).empty());
  fs::create_directory(log_path());
  EXPECT_TRUE(read_audit_entries(log_path(), 300).empty());
  EXPECT_FALSE(read_last_lines(log_path(), 3).has_value());
}

TEST_F(AuditTest, AppendFailureIsTheSystemsError) {
  fs::create_directory(log_path());
  ClassroomStore store = open();
  EXPECT_THROW(store.audit(LogAction::lock, {}, "failed"), fs::filesystem_error);
}

// Before the change an entry holding U+0085, U+2028 or U+2029 was written
// but split there on reading and lost; lines now end at LF only.
TEST_F(AuditTest, UnicodeLineSeparatorsInTextsStayReadable) {
  ClassroomStore store = open();
  const char* names[] = {"Som\u2028chai", "Ma\u2029li", "A\u0085nan", "B\x0b\x0c\x1c\x1d\x1e"};
  for (const char* name : names)
    store.audit(LogAction::message, std::vector{make_device({.computer_name = "PC", .student_name = name})}, "success");
  const auto stored = entries();
  ASSERT_EQ(stored.size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const auto& device = stored[std::size(names) - 1 - i].find("devices")->as_array().at(0).as_object();
    EXPECT_EQ(device.find("student_name")->as_string(), names[i]);
  }
}

TEST_F(AuditTest, WindowsLineEndsAndAFinalLineWithoutFeed) {
  write_file(log_path(), good("a") + "\r\n" + good("b") + "\r\n\r\n" + good("c") + "\r\n" + good("d"));
  EXPECT_EQ(actions(read_audit_entries(log_path(), 300)), (std::vector<std::string>{"d", "c", "b", "a"}));
  EXPECT_EQ(actions(read_audit_entries(log_path(), 3)), (std::vector<std::string>{"d", "c"}));
}

TEST_F(AuditTest, AnOverlongLineIsSkippedAndUsesUpItsPlace) {
  const TailLimits limits;
  struct Case {
    const char* description;
    std::size_t length;  // of the middle line, a JSON object padded with spaces
    std::vector<std::string> actions;
  };
  const Case cases[] = {
      {"at the bound", limits.max_line_bytes, {"c", "b", "a"}},
      {"a byte over", limits.max_line_bytes + 1, {"c", "a"}},
      {"far over", 3 * limits.max_line_bytes, {"c", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string middle = good("b");
    write_file(log_path(), good("a") + "\n" + middle + std::string(c.length - middle.size(), ' ') + "\n" + good("c"));
    EXPECT_EQ(actions(read_audit_entries(log_path(), 3)), c.actions);
  }
}

// Reading backwards in blocks must find exactly the lines a plain forward
// split finds, wherever the block edges fall, with the lines beyond the
// limits given as nothing.
using testing::forward_split;

TEST_F(AuditTest, TailAgreesWithAForwardSplit) {
  std::mt19937 random(20261220);
  const std::size_t lengths[] = {0, 1, 2, 80, 65535, 65536, 65537, 200000};
  const TailLimits limit_cases[] = {
      {},
      {.max_line_bytes = 70000, .max_tail_bytes = 300000, .block_bytes = 65536},
      {.max_line_bytes = 1, .max_tail_bytes = 1000000, .block_bytes = 7},
      {.max_line_bytes = 100000, .max_tail_bytes = 80, .block_bytes = 3},
  };
  for (int round = 0; round < 60; ++round) {
    std::string content;
    const int lines = static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
      std::size_t n = lengths[random() % std::size(lengths)];
      std::string line(n, 'x');
      for (auto& c : line) {
        const auto r = static_cast<unsigned>(random() % 50);
        c = r == 0 ? '\r' : r == 1 ? '\n' : static_cast<char>('a' + r % 26);
      }
      content += line;
      content += random() % 3 == 0 ? "\r\n" : "\n";
    }
    if (random() % 2 && !content.empty()) content.pop_back();
    write_file(log_path(), content);
    const TailLimits& limits = limit_cases[static_cast<std::size_t>(round) % std::size(limit_cases)];
    const std::size_t all = forward_split(content, SIZE_MAX, TailLimits{.max_tail_bytes = SIZE_MAX}).size();
    for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{5}, all, all + 3}) {
      if (count == 0) continue;
      const LogLines expected = forward_split(content, count, limits);
      const auto tail = read_last_lines(log_path(), count, limits);
      ASSERT_TRUE(tail.has_value());
      EXPECT_EQ(*tail, expected) << "round " << round << " count " << count;
      EXPECT_EQ(last_lines_of(content, count, limits), expected) << "round " << round << " count " << count;
    }
  }
}

}  // namespace
}  // namespace deskmora
