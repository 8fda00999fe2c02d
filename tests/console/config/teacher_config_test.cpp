/*
 * Drives the console's config.json through hashing, formatting, saving, loading, damage and the
 * choice of its folder, on real files in a temporary directory. The fixtures redirect the
 * environment variables that decide the folder, so calls without a directory argument land in that
 * temporary directory. Most tests place bytes on disk or save a config, then compare both the
 * loaded values and the file itself. Failing saves run through a replaceable set of file
 * operations that breaks at one chosen step. The folder tests at the end use a fixture of their
 * own, in which a per-machine folder is configured too.
 */
#include "console/config/teacher_config.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "console/platform/atomic_file.h"
#include "console/platform/line_end.h"
#include "scoped_environment.h"
#include "lan_protocol/json_writer.h"
#include "support/failing_ops.h"

namespace deskmora {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// Every test gets its own per-user directory and no per-machine one.
class ConfigFiles : public ::testing::Test {
 protected:
  // With PROGRAMDATA gone, the folder choice falls to LOCALAPPDATA. The "local" directory is named
  // but not made, so a test can tell whether the code under test created it.
  void SetUp() override {
    env_.unset("PROGRAMDATA");
    env_.set("LOCALAPPDATA", (temp_.path() / "local").string());
  }
  fs::path data_dir() const { return temp_.path() / "local" / APP_DIR_NAME; }
  fs::path file() const { return data_dir() / CONFIG_FILE_NAME; }
  // Goes round save_config on purpose, so that a test can plant bytes that save_config would never
  // write.
  void write_config(const std::string& bytes) {
    fs::create_directories(data_dir());
    write_bytes(file(), bytes);
  }

  testing::TempDir temp_;
  // Declared after temp_ and therefore destroyed first: the variables are restored before the
  // directory they point into is removed.
  testing::ScopedEnvironment env_;
};

TEST(HashAccessKey, Sha256OfTheKeyExactlyAsTyped) {
  struct Case {
    const char* key;
    const char* hash;
  };
  // " abc" and "abc" must differ, so the key may not be trimmed, and the Thai key is hashed as its
  // UTF-8 bytes. An empty key has a hash like any other.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {" abc", "d92b1cb3a32147b86a4db0647e4bf6eda6cf160fd3b2da264c5b088c9f9ccbfa"},
      {"Secret-Key", "03045206929333bd187cf30895fff4db563c770d7a223f169891ba1dac6f4d15"},
      {"ครูสมศรี 2567", "a9aa0a7e6d47570b2737c8fb4938050d9a3911810561cb9bef072b86152aab95"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(hash_access_key(c.key), c.hash);
  }
}

TEST(ConfigFileText, ExactBytes) {
  struct Case {
    const char* description;
    TeacherConfig config;
    std::string text;
  };
  // The text ends at the closing brace with no line break after it. A whole real keeps its ".0",
  // and the whole-room choice is written as a text though the config holds it as a number. Quotes,
  // backslashes and control characters are escaped; the slash and the Thai letters stay as they
  // are.
  const Case cases[] = {
      {"defaults", TeacherConfig{},
       "{\n  \"access_key_hash\": \"\",\n  \"discovery_port\": 47831,\n  \"refresh_seconds\": 2.0,\n"
       "  \"cards_per_row\": 5\n}"},
      {"other values", TeacherConfig{"ab12", 50000, 0.7, 8},
       "{\n  \"access_key_hash\": \"ab12\",\n  \"discovery_port\": 50000,\n  \"refresh_seconds\": 0.7,\n"
       "  \"cards_per_row\": 8\n}"},
      {"shortest real", TeacherConfig{"", 1024, 1.25, 2},
       "{\n  \"access_key_hash\": \"\",\n  \"discovery_port\": 1024,\n  \"refresh_seconds\": 1.25,\n"
       "  \"cards_per_row\": 2\n}"},
      {"whole real keeps its point", TeacherConfig{"", 65535, 10.0, 3},
       "{\n  \"access_key_hash\": \"\",\n  \"discovery_port\": 65535,\n  \"refresh_seconds\": 10.0,\n"
       "  \"cards_per_row\": 3\n}"},
      {"the whole room as its own text", TeacherConfig{"", 47831, 2.0, CARDS_PER_ROW_WHOLE_ROOM},
       "{\n  \"access_key_hash\": \"\",\n  \"discovery_port\": 47831,\n  \"refresh_seconds\": 2.0,\n"
       "  \"cards_per_row\": \"whole_room\"\n}"},
      {"escapes, non-ASCII raw", TeacherConfig{"ครู\"\\\n\x01/", 47831, 2.0, 5},
       "{\n  \"access_key_hash\": \"ครู\\\"\\\\\\n\\u0001/\",\n  \"discovery_port\": 47831,\n"
       "  \"refresh_seconds\": 2.0,\n  \"cards_per_row\": 5\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    std::string expected;  // the texts above with the platform's line end
    for (const char ch : std::string_view(c.text)) {
      // Only the line breaks between members are swapped for the platform's. The one inside the
      // hash is already a backslash and an n at this point, so it stays untouched.
      if (ch == '\n') {
        expected += LINE_END;
      } else {
        expected += ch;
      }
    }
    EXPECT_EQ(config_file_text(c.config), expected);
  }
}

TEST_F(ConfigFiles, NoFileGivesDefaultsAndCreatesNothing) {
  EXPECT_EQ(load_config(), TeacherConfig{});
  // Looks at the parent and not only at the application's folder, since loading may leave neither
  // behind.
  EXPECT_FALSE(fs::exists(temp_.path() / "local"));
}

TEST_F(ConfigFiles, SaveWritesTheExactTextAndLoadReadsItBack) {
  const TeacherConfig config{"0123456789abcdefABCDEF", 40000, 3.5, 7};
  save_config(config);
  // Comparing the raw bytes as well as the loaded config catches a writer and a reader that err in
  // the same way.
  EXPECT_EQ(read_bytes(file()), config_file_text(config));
  EXPECT_EQ(load_config(), config);
}

TEST_F(ConfigFiles, TheWholeRoomChoiceIsReadBackAsItselfWithoutAProblem) {
  const TeacherConfig config{"aa", 47831, 2.0, CARDS_PER_ROW_WHOLE_ROOM};
  save_config(config);
  // load_config returns only the values. read_config also tells whether something was wrong, so a
  // reader that refused its own "whole_room" text would show up here.
  const ConfigLoad load = read_config(data_dir());
  EXPECT_EQ(load.problem, ConfigProblem::none) << load.detail;
  EXPECT_EQ(load_config(), config);
}

TEST_F(ConfigFiles, SavingTwiceWritesIdenticalBytesAndDropsForeignKeys) {
  write_config(R"({"extra": 1, "access_key_hash": "aa", "discovery_port": 50000, "more": [1, 2]})");
  const TeacherConfig loaded = load_config();
  // The two settings missing from the file take their defaults, 2.0 and 5.
  EXPECT_EQ(loaded, (TeacherConfig{"aa", 50000, 2.0, 5}));
  save_config(loaded);
  const std::string first = read_bytes(file());
  save_config(loaded);
  EXPECT_EQ(read_bytes(file()), first);
  EXPECT_EQ(first.find("extra"), std::string::npos);
  EXPECT_EQ(first.find("more"), std::string::npos);
}

TEST_F(ConfigFiles, SaveReplacesLongerContentWhole) {
  // Spaces before "{}" are valid JSON, so this counts as a good file. It is longer than the new
  // text, so a save that overwrote in place without cutting would leave a tail of spaces.
  write_config(std::string(5000, ' ') + "{}");
  save_config(TeacherConfig{});
  EXPECT_EQ(read_bytes(file()), config_file_text(TeacherConfig{}));
}

TEST_F(ConfigFiles, ValuesReadThroughTheSanitizers) {
  write_config(R"({"access_key_hash": "ABCdef", "discovery_port": "1024", "refresh_seconds": "3",)"
               R"( "cards_per_row": "6.5"})");
  const TeacherConfig loaded = load_config();
  // "1024" and "3" read as numbers, but "6.5" is not whole, so cards_per_row falls back to 5
  // without spoiling the others.
  EXPECT_EQ(loaded, (TeacherConfig{"ABCdef", 1024, 3.0, 5}));
  save_config(loaded);
  // A text in the old file is written back as a real number, in the form the setting has by
  // default.
  EXPECT_NE(read_bytes(file()).find("\"refresh_seconds\": 3.0,"), std::string::npos);
}

TEST_F(ConfigFiles, StoredHashIsTakenWithoutChecks) {
  struct Case {
    const char* file_text;
    const char* hash;
  };
  // A text is kept with its case and spaces, even if it cannot be a hash; a value of another kind
  // gives the empty hash. When a key appears twice, the last one counts.
  const Case cases[] = {
      {R"({"access_key_hash": "  UPPER Case  "})", "  UPPER Case  "},
      {R"({"access_key_hash": ""})", ""},
      {R"({"access_key_hash": null})", ""},
      {R"({"discovery_port": 2000})", ""},
      {R"({"access_key_hash": 1234})", ""},
      {R"({"access_key_hash": ["ab"]})", ""},
      {R"({"access_key_hash": "first", "access_key_hash": "last"})", "last"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_text);
    write_config(c.file_text);
    EXPECT_EQ(load_config().access_key_hash, c.hash);
  }
}

TEST_F(ConfigFiles, UnreadableFilesGiveAllDefaults) {
  struct Case {
    const char* description;
    std::string bytes;
  };
  // Valid on its own, so the rows built from it fail only because of the byte-order mark, the
  // missing brace or the extra letter.
  const std::string good = R"({"access_key_hash": "aa", "discovery_port": 50000, "cards_per_row": 3})";
  const Case cases[] = {
      {"a list", R"([{"discovery_port": 50000}])"},
      {"a number", "50000"},
      {"a text", R"("aa")"},
      {"invalid UTF-8", R"({"access_key_hash": "a)" "\xff" R"(", "discovery_port": 50000})"},
      {"byte-order mark", "\xEF\xBB\xBF" + good},
      {"truncated", good.substr(0, good.size() - 1)},
      {"empty", ""},
      {"trailing garbage", good + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    write_config(c.bytes);
    // Nothing is salvaged: port 50000 is legible in several of these rows, yet it must not come
    // through.
    EXPECT_EQ(load_config(), TeacherConfig{});
  }
}

TEST_F(ConfigFiles, SaveReportsTheSystemErrorWhenTheDirectoryCannotBeMade) {
  // A regular file where the parent directory should be: fails even for root.
  write_bytes(temp_.path() / "local", "not a directory");
  try {
    save_config(TeacherConfig{});
    FAIL() << "save_config succeeded";
  } catch (const fs::filesystem_error& e) {
    // The error has to carry a system error code and not just a text, and its text has to name the
    // path.
    EXPECT_TRUE(e.code()) << e.what();
    EXPECT_NE(std::string(e.what()).find("local"), std::string::npos) << e.what();
  }
}

TEST_F(ConfigFiles, AnUnwritableHashLeavesTheOldFileAlone) {
  save_config(TeacherConfig{"aa", 50000, 2.0, 5});
  const std::string before = read_bytes(file());
  // These three bytes encode a surrogate, which UTF-8 does not allow, so the JSON writer throws
  // before the old file is touched.
  TeacherConfig bad{"\xED\xA0\x80", 47831, 2.0, 5};  // a lone surrogate, as an edited file can give
  EXPECT_THROW(save_config(bad), lan_protocol::JsonEncodingError);
  EXPECT_EQ(read_bytes(file()), before);
}

// POSIX modes; on Windows the same promise is kept by an ACL
// (owner_only_acl_test.cpp).
#ifndef _WIN32
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file-type bits and keeps the permission bits along with set-user-ID,
  // set-group-ID and sticky.
  return info.st_mode & 07777;
}

TEST_F(ConfigFiles, FileIsOwnerOnly) {
  // A umask can only take bits away. With 0 it takes none, so the 0600 below has to come from the
  // save itself.
  const mode_t old_umask = ::umask(0);  // even a permissive umask gives 0600
  save_config(TeacherConfig{"secret", 47831, 2.0, 5});
  ::umask(old_umask);
  EXPECT_EQ(mode_of(file()), 0600u);
}

TEST_F(ConfigFiles, SaveNarrowsTheModeOfAnExistingFile) {
  write_config("{}");
  fs::permissions(file(), fs::perms(0644));
  // Confirms the wide starting mode; if the file were 0600 from the start, the check after the
  // save would prove nothing.
  ASSERT_EQ(mode_of(file()), 0644u);
  save_config(TeacherConfig{"secret", 47831, 2.0, 5});
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(load_config().access_key_hash, "secret");
}
#endif

// --- what was wrong, and the file kept aside -------------------------------

// The rescue copies beside config.json, by name.
std::vector<fs::path> rescue_copies(const fs::path& dir) {
  std::vector<fs::path> found;
  // directory_iterator would throw for a missing folder, and no folder simply means no copies.
  if (!fs::exists(dir)) return found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("config.damaged-", 0) == 0) found.push_back(entry.path());
  // The order of a directory listing is unspecified, so the paths are sorted to give callers a
  // stable list.
  std::sort(found.begin(), found.end());
  return found;
}

// A row describes a file in one of three ways, and write_case tries them in the order directory,
// spaces, bytes. The defaults of the last two fields mean "no problem, all settings at their
// defaults", so a row that stops after its bytes expects exactly that.
struct ProblemCase {
  const char* description;
  std::string bytes;         // config.json's content, unless one of the two below
  bool directory = false;    // a directory in its place
  std::size_t spaces = 0;    // that many spaces before "{}" instead
  ConfigProblem problem = ConfigProblem::none;
  TeacherConfig config = {};
};

void PrintTo(const ProblemCase& row, std::ostream* out) { *out << row.description; }

const std::string kGood = R"({"access_key_hash": "aa", "discovery_port": 50000, "cards_per_row": 3})";

// ConfigFiles already derives from the test base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class ConfigProblems : public ConfigFiles, public ::testing::WithParamInterface<ProblemCase> {
 protected:
  void write_case(const ProblemCase& c) {
    if (c.directory) {
      // The folder inside makes the directory non-empty, so the rescue test can see that its
      // content went along.
      fs::create_directories(file() / "inside");
    } else if (c.spaces > 0) {
      // The file is spaces + 2 bytes long: CONFIG_MAX_BYTES - 2 gives a file exactly at the limit,
      // one more gives the first size refused. Being valid JSON, it can be refused for its size
      // alone.
      write_config(std::string(c.spaces, ' ') + "{}");
    } else {
      write_config(c.bytes);
    }
  }
};

TEST_P(ConfigProblems, AreReportedForTheWindow) {
  const ProblemCase& c = GetParam();
  write_case(c);
  const ConfigLoad load = read_config();
  EXPECT_EQ(load.problem, c.problem);
  EXPECT_EQ(load.config, c.config) << load.config.access_key_hash << " " << load.config.discovery_port << " "
                                   << load.config.refresh_seconds << " " << load.config.cards_per_row;
  const bool reported = c.problem != ConfigProblem::none;
  // Holds in both directions: a problem must come with a text, and a good file must not produce
  // one.
  EXPECT_EQ(!load.detail.empty(), reported) << load.detail;
  EXPECT_EQ(!load.message.empty(), reported) << load.message;
  if (reported) {
    // The message has to stand alone for the user, so it must name the file and include the
    // detail.
    EXPECT_NE(load.message.find(file().string()), std::string::npos) << load.message;
    EXPECT_NE(load.message.find(load.detail), std::string::npos) << load.message;
  }
}

TEST_P(ConfigProblems, TheNextSaveKeepsTheFileAsideAndWritesAnOwnerOnlyFile) {
  const ProblemCase& c = GetParam();
  write_case(c);
  // A directory has no bytes to compare; its copy is recognised further down by the folder inside
  // it.
  const std::string before = c.directory ? "" : read_bytes(file());
  const TeacherConfig saved{"bb", 40000, 3.0, 4};
  // Returns the path of the copy kept aside, or nothing when the old file had no problem.
  const std::optional<fs::path> kept = save_config(saved);

  EXPECT_EQ(read_bytes(file()), config_file_text(saved));
  EXPECT_EQ(load_config(), saved);
  if (c.problem == ConfigProblem::none) {
    EXPECT_EQ(kept, std::nullopt);
    EXPECT_TRUE(rescue_copies(data_dir()).empty());
    return;
  }
  ASSERT_TRUE(kept.has_value());
  // Exactly one copy may appear, and it must be the one whose path was returned.
  EXPECT_EQ(rescue_copies(data_dir()), std::vector<fs::path>{*kept});
  EXPECT_EQ(kept->extension(), ".json");
  if (c.directory) {
    EXPECT_TRUE(fs::is_directory(*kept / "inside"));
  } else {
    EXPECT_EQ(read_bytes(*kept), before);
  }
}

// A number out of range is not a problem: port 80 becomes 47831 and 40 cards become 8 silently. A
// value that cannot be read is wrong_types and costs only its own setting, so a numeric hash still
// leaves port 50000 in force. Damaged files give defaults throughout. "inf" is not an accepted
// word, but "-Infinity" is and clamps to 0.7.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConfigProblems,
    ::testing::Values(
        ProblemCase{"good", kGood, false, 0, ConfigProblem::none, {"aa", 50000, 2.0, 3}},
        ProblemCase{"out_of_range_is_no_problem", R"({"discovery_port": 80, "cards_per_row": 40})", false, 0,
                    ConfigProblem::none, {"", 47831, 2.0, 8}},
        ProblemCase{"nulls_are_no_problem", R"({"access_key_hash": null, "refresh_seconds": null})"},
        ProblemCase{"a_list", R"([{"discovery_port": 50000}])", false, 0, ConfigProblem::damaged},
        ProblemCase{"not_utf8", "{\"access_key_hash\": \"a\xff\"}", false, 0, ConfigProblem::damaged},
        ProblemCase{"byte_order_mark", "\xEF\xBB\xBF" + kGood, false, 0, ConfigProblem::damaged},
        ProblemCase{"truncated", kGood.substr(0, 30), false, 0, ConfigProblem::damaged},
        ProblemCase{"empty", "", false, 0, ConfigProblem::damaged},
        ProblemCase{"hash_a_number", R"({"access_key_hash": 1234, "discovery_port": 50000})", false, 0,
                    ConfigProblem::wrong_types, {"", 50000, 2.0, 5}},
        ProblemCase{"port_a_word", R"({"access_key_hash": "aa", "discovery_port": "abc"})", false, 0,
                    ConfigProblem::wrong_types, {"aa", 47831, 2.0, 5}},
        ProblemCase{"refresh_a_list", R"({"refresh_seconds": [1]})", false, 0, ConfigProblem::wrong_types},
        ProblemCase{"refresh_nan", R"({"refresh_seconds": NaN})", false, 0, ConfigProblem::wrong_types},
        ProblemCase{"refresh_text_inf", R"({"refresh_seconds": "inf"})", false, 0, ConfigProblem::wrong_types},
        ProblemCase{"refresh_text_with_white_space", R"({"refresh_seconds": " 2.5 "})", false, 0,
                    ConfigProblem::none, {"", 47831, 2.5, 5}},
        ProblemCase{"refresh_text_infinity", R"({"refresh_seconds": "-Infinity"})", false, 0, ConfigProblem::none,
                    {"", 47831, 0.7, 5}},
        ProblemCase{"cards_an_object", R"({"cards_per_row": {}})", false, 0, ConfigProblem::wrong_types},
        ProblemCase{"a_directory", "", true, 0, ConfigProblem::not_a_file},
        ProblemCase{"at_the_size_limit", "", false, CONFIG_MAX_BYTES - 2, ConfigProblem::none},
        ProblemCase{"one_byte_over_the_limit", "", false, CONFIG_MAX_BYTES - 1, ConfigProblem::too_large}),
    [](const auto& p) { return std::string(p.param.description); });

// Symbolic links need a privilege on Windows.
#ifndef _WIN32
TEST_F(ConfigFiles, AnUnreadableDataDirectoryIsReportedNotTakenForAFirstStart) {
  // A data directory that is a link to itself: even root can't look inside.
  fs::create_directories(data_dir().parent_path());
  // The link's target is a bare name, resolved in the folder that holds the link, so it leads back
  // to itself and looking up its status fails.
  fs::create_symlink(APP_DIR_NAME, data_dir());
  const ConfigLoad load = read_config();
  EXPECT_EQ(load.problem, ConfigProblem::unreadable);
  // The detail names the step that failed, here the status lookup.
  EXPECT_NE(load.detail.find("status: "), std::string::npos) << load.detail;
  EXPECT_EQ(load.config, TeacherConfig{});
}
#endif

TEST_F(ConfigFiles, ASecondDamagedFileNeverReplacesTheFirstOnesCopy) {
  // None of the three is valid JSON, so each save below has to put a file aside. The saves follow
  // each other at once, so the copies need distinct names even without time passing between them.
  const char* damaged[] = {"first", "second", "third"};
  for (const char* bytes : damaged) {
    write_config(bytes);
    ASSERT_TRUE(save_config(TeacherConfig{}).has_value());
  }
  std::vector<std::string> kept;
  for (const fs::path& copy : rescue_copies(data_dir())) kept.push_back(read_bytes(copy));
  // Sorted by content, because the names of the copies are not bound here to the order in which
  // they were made.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(ConfigFiles, ATextOverTheLimitIsNotWritten) {
  save_config(TeacherConfig{"aa", 50000, 2.0, 5});
  const std::string before = read_bytes(file());
  try {
    // The hash alone is as long as the limit, so with the keys and quotes round it the text is
    // certain to exceed it.
    save_config(TeacherConfig{std::string(CONFIG_MAX_BYTES, 'a'), 47831, 2.0, 5});
    FAIL() << "save_config succeeded";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::file_too_large);
  }
  EXPECT_EQ(read_bytes(file()), before);
}

// --- saves that fail half-way ----------------------------------------------

using deskmora::testing::FailingOps;
using deskmora::testing::FaultAt;
using deskmora::testing::name_of;

class HalfWaySave : public ConfigFiles, public ::testing::WithParamInterface<FaultAt> {};

// Saves a good file, breaks the second save at one step, then saves again normally. Whichever step
// fails, the old bytes must still be there.
TEST_P(HalfWaySave, KeepsTheOldFileWholeAndTheNextSaveSucceeds) {
  save_config(TeacherConfig{"old-hash", 50000, 2.0, 5});
  const std::string before = read_bytes(file());
  FailingOps failing;
  failing.fault = GetParam();
  failing.byte_budget = 20;  // a half-written config.tmp really exists
  // The operations are passed in, so the fault strikes inside the real save path and has to come
  // out as a filesystem_error.
  EXPECT_THROW(save_config(TeacherConfig{"new-hash", 50000, 2.0, 5}, data_dir(), failing), fs::filesystem_error);
  EXPECT_EQ(read_bytes(file()), before);
  EXPECT_EQ(read_config().problem, ConfigProblem::none);
  // A half-written config.tmp left behind is replaced, not reused.
  save_config(TeacherConfig{"new-hash", 50000, 2.0, 5});
  EXPECT_EQ(load_config().access_key_hash, "new-hash");
  // A failed save is not damage to config.json, so the save after it has nothing to put aside.
  EXPECT_TRUE(rescue_copies(data_dir()).empty());
}

// One run per step of a save. With the rename failing, the new content is already complete in the
// temporary file, and still config.json must not have changed.
INSTANTIATE_TEST_SUITE_P(Faults, HalfWaySave,
                         ::testing::Values(FaultAt::open, FaultAt::write_after_bytes, FaultAt::sync, FaultAt::close,
                                           FaultAt::rename),
                         [](const auto& p) { return std::string(name_of(p.param)); });

#ifndef _WIN32
// Looks at the file the bytes go into just before they do.
class WatchingOps : public FileOps {
 public:
  // Opens the file through the real operation and then reads its mode, while nothing has yet been
  // written through the returned sink.
  std::unique_ptr<FileSink> open(const fs::path& path, OpenMode mode) override {
    auto sink = FileOps::open(path, mode);
    struct stat info {};
    // lstat does not follow links, so a link left at this path would show its own mode and not
    // that of the file it points to. A failed lookup is recorded as 0, which no expectation
    // accepts.
    modes.push_back(::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0);
    return sink;
  }
  std::vector<mode_t> modes;
};

TEST_F(ConfigFiles, TheNewContentIsNeverInAFileOthersCanRead) {
  struct Case {
    const char* description;
    // A plain function pointer, which only lambdas without captures convert to; that is why both
    // paths are passed as arguments.
    void (*stale_temp)(const fs::path& temp, const fs::path& elsewhere);
  };
  const Case cases[] = {
      {"no stale temporary file", [](const fs::path&, const fs::path&) {}},
      {"a stale one readable by all",
       [](const fs::path& temp, const fs::path&) {
         write_bytes(temp, "stale");
         fs::permissions(temp, fs::perms(0644));
       }},
      {"a link to elsewhere", [](const fs::path& temp, const fs::path& elsewhere) {
         write_bytes(elsewhere, "untouched");
         fs::create_symlink(elsewhere, temp);
       }},
  };
  // With nothing masked, a file created with a wide mode would stay wide and be seen.
  const mode_t old_umask = ::umask(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    fs::create_directories(data_dir());
    const fs::path elsewhere = temp_.path() / "elsewhere";
    c.stale_temp(data_dir() / CONFIG_TEMP_NAME, elsewhere);
    WatchingOps watching;
    save_config(TeacherConfig{"secret", 47831, 2.0, 5}, data_dir(), watching);
    // Compares the whole list: a save opens exactly one file, and that file is 0600 before it
    // holds anything.
    EXPECT_EQ(watching.modes, std::vector<mode_t>{0600});
    EXPECT_EQ(mode_of(file()), 0600u);
    // symlink_status looks at the link itself. Following it would report a dangling link as
    // absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data_dir() / CONFIG_TEMP_NAME)));
    // Only the link case creates this file. Its content shows that the save replaced the link and
    // did not write through it.
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(read_bytes(elsewhere), "untouched");
    }
  }
  ::umask(old_umask);
}
#endif

// The data directory probe.
class DataDirectory : public ::testing::Test {
 protected:
  // Both folders are configured but neither exists yet, so the tests can see which one gets
  // created. HOME matters only once LOCALAPPDATA is unset.
  void SetUp() override {
    env_.set("PROGRAMDATA", program_data().string());
    env_.set("LOCALAPPDATA", local().string());
    env_.set("HOME", (temp_.path() / "home").string());
  }
  fs::path program_data() const { return temp_.path() / "programdata"; }
  fs::path local() const { return temp_.path() / "local"; }
  fs::path machine_dir() const { return program_data() / APP_DIR_NAME; }
  fs::path user_dir() const { return local() / APP_DIR_NAME; }

  testing::TempDir temp_;
  testing::ScopedEnvironment env_;
};

#ifndef _WIN32
// Every teacher of the computer reads the per-machine file; a per-user one
// stays its user's. (On Windows: the ACLs of owner_only_acl_test.cpp.)
TEST_F(DataDirectory, SavedFileModeFollowsTheFolder) {
  struct Case {
    const char* description;
    fs::path directory;
    mode_t mode;
  };
  const Case cases[] = {
      {"the per-machine folder", machine_dir(), 0644},
      {"the per-user folder", user_dir(), 0600},
  };
  // A umask of 077 would cut a file requested as 0644 down to 0600, so the per-machine row passes
  // only if the mode is also set apart from creation.
  const mode_t old_umask = ::umask(077);  // a strict umask changes neither
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const fs::path& directory = c.directory;
    save_config(TeacherConfig{"secret", 47831, 2.0, 5}, directory);
    EXPECT_EQ(mode_of(directory / CONFIG_FILE_NAME), c.mode);
    // The file's mode and the path test have to agree on which folder is shared.
    EXPECT_EQ(is_machine_config_dir(directory), c.mode == 0644);
  }
  ::umask(old_umask);
}
#endif

TEST_F(DataDirectory, MachineFolderIsKnownByItsPathOnly) {
  // The comparison ignores a "." in the path but does not accept the parent folder. With
  // PROGRAMDATA unset no folder counts as the per-machine one, not even the same path as before.
  EXPECT_TRUE(is_machine_config_dir(machine_dir()));
  EXPECT_TRUE(is_machine_config_dir(program_data() / "." / APP_DIR_NAME));
  EXPECT_FALSE(fs::exists(machine_dir())) << "not probed";
  EXPECT_FALSE(is_machine_config_dir(user_dir()));
  EXPECT_FALSE(is_machine_config_dir(program_data()));
  env_.unset("PROGRAMDATA");
  EXPECT_FALSE(is_machine_config_dir(machine_dir()));
}

TEST_F(DataDirectory, WritableMachineDirectoryIsCreatedAndUsed) {
  // Choosing the folder has side effects: it creates the per-machine folder and tries a write
  // there. The checks below make sure that the trial file is gone and that the per-user side was
  // not touched.
  EXPECT_EQ(config_dir(), machine_dir());
  EXPECT_TRUE(fs::is_directory(machine_dir()));
  EXPECT_FALSE(fs::exists(machine_dir() / ".write-test"));
  EXPECT_TRUE(fs::is_empty(machine_dir()));
  EXPECT_EQ(config_path(), machine_dir() / "config.json");
  EXPECT_FALSE(fs::exists(local()));
}

TEST_F(DataDirectory, WithoutMachineDirectoryThePerUserOneIsUsedButNotCreated) {
  struct Case {
    const char* description;
    bool unset;
    const char* value;
  };
  // An empty value must count as unset; joined with the folder name, it would give a path relative
  // to the current directory.
  const Case cases[] = {{"unset", true, ""}, {"empty", false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    if (c.unset) {
      env_.unset("PROGRAMDATA");
    } else {
      env_.set("PROGRAMDATA", c.value);
    }
    EXPECT_EQ(config_dir(), user_dir());
    EXPECT_FALSE(fs::exists(local()));
  }
}

TEST_F(DataDirectory, UnwritableMachineDirectoryFallsBackAndIsProbedAgainOnEveryCall) {
  // A regular file where the directory should be defeats the probe even for
  // root, who ignores permission bits.
  fs::create_directories(program_data());
  write_bytes(machine_dir(), "");
  EXPECT_EQ(config_dir(), user_dir());
  // The second call shows that one failed probe does not upset the next.
  EXPECT_EQ(config_dir(), user_dir());

  fs::remove(machine_dir());
  // The folder is chosen afresh as soon as the obstacle is gone, so the answer may change while
  // the program runs and must not be cached.
  EXPECT_EQ(config_dir(), machine_dir());
  EXPECT_FALSE(fs::exists(machine_dir() / ".write-test"));
}

TEST_F(DataDirectory, ProbeFileThatCannotBeWrittenFallsBackAndKeepsTheDirectory) {
  fs::create_directories(machine_dir() / ".write-test");  // a directory: the test file can't be opened
  EXPECT_EQ(config_dir(), user_dir());
  // A failed probe may not tidy up by deleting a folder that was there before it.
  EXPECT_TRUE(fs::is_directory(machine_dir()));
}

TEST_F(DataDirectory, StaleProbeFileIsReplacedAndRemoved) {
  fs::create_directories(machine_dir());
  // A trial file left by an earlier run must not be taken as a sign that the folder can't be
  // written.
  write_bytes(machine_dir() / ".write-test", "left over");
  EXPECT_EQ(config_dir(), machine_dir());
  EXPECT_FALSE(fs::exists(machine_dir() / ".write-test"));
}

// Windows has no empty environment variables and finds the home folder from
// USERPROFILE.
#ifndef _WIN32
TEST_F(DataDirectory, PerUserFallbacks) {
  env_.unset("PROGRAMDATA");
  env_.unset("LOCALAPPDATA");
  EXPECT_EQ(config_dir(), temp_.path() / "home" / APP_DIR_NAME);
  // Empty differs from unset here: unset leads to HOME, while an empty text is used as it stands
  // and leaves just the folder's name.
  env_.set("LOCALAPPDATA", "");
  EXPECT_EQ(config_dir(), fs::path(APP_DIR_NAME));  // relative to the current directory
}
#endif

TEST_F(DataDirectory, SaveUsesTheMachineDirectoryWhenWritable) {
  // No directory is given, so the save and the load below each choose one for themselves and have
  // to arrive at the same place.
  save_config(TeacherConfig{"m", 47831, 2.0, 5});
  EXPECT_EQ(read_bytes(machine_dir() / "config.json"), config_file_text(TeacherConfig{"m", 47831, 2.0, 5}));
  EXPECT_FALSE(fs::exists(user_dir()));
  EXPECT_EQ(load_config().access_key_hash, "m");
}

TEST_F(DataDirectory, SaveCreatesThePerUserDirectoryWhenItIsChosen) {
  env_.unset("PROGRAMDATA");
  // Choosing the per-user folder does not create it, so the save has to do so before it can write.
  save_config(TeacherConfig{"u", 47831, 2.0, 5});
  EXPECT_EQ(load_config().access_key_hash, "u");
  EXPECT_TRUE(fs::exists(user_dir() / "config.json"));
}

}  // namespace
}  // namespace deskmora
