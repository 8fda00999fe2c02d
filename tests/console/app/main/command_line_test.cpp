#include "console/app/main/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace deskmora {
namespace {

const std::string H = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct Case {
  const char* description;
  std::vector<std::string> args;
  bool write = false;
  std::string hash;
  const char* error_names = nullptr;  // the option a usage error must name
  bool help = false;
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.description; }

class ParseCommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(ParseCommandLine, Table) {
  const Case& c = GetParam();
  const CommandLineResult result = parse_command_line(c.args);
  if (c.error_names != nullptr) {
    ASSERT_TRUE(result.usage_error.has_value());
    EXPECT_NE(result.usage_error->find(c.error_names), std::string::npos) << *result.usage_error;
    EXPECT_EQ(result.usage_error->find('\n'), std::string::npos) << "one line";
    return;
  }
  ASSERT_FALSE(result.usage_error.has_value()) << *result.usage_error;
  EXPECT_EQ(result.options.write_teacher_config, c.write);
  EXPECT_EQ(result.options.access_key_hash, c.hash);
  EXPECT_EQ(result.options.help, c.help);
}

std::string name_of(const ::testing::TestParamInfo<Case>& row) {
  std::string name;
  for (const char* p = row.param.description; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Options, ParseCommandLine,
    ::testing::Values(
        Case{"nothing", {}, false, ""},
        Case{"full names", {"--write-teacher-config", "--access-key-hash", H}, true, H},
        Case{"any order", {"--access-key-hash", H, "--write-teacher-config"}, true, H},
        Case{"value joined by equals", {"--write-teacher-config", "--access-key-hash=" + H}, true, H},
        Case{"equals keeps the rest whole", {"--access-key-hash=a=b"}, false, "a=b"},
        Case{"empty joined value", {"--write-teacher-config", "--access-key-hash="}, true, ""},
        Case{"joined value may begin with a dash", {"--access-key-hash=-x"}, false, "-x"},
        Case{"prefixes --write and --access", {"--write", "--access", H}, true, H},
        Case{"shortest prefixes", {"--w", "--a=" + H}, true, H},
        Case{"prefix with joined value", {"--access=" + H, "--write-t"}, true, H},
        Case{"last value wins", {"--access-key-hash", "first", "--access-key-hash=second"}, false, "second"},
        Case{"switch stays on", {"--write", "--write-teacher-config", "--wr"}, true, ""},
        Case{"hash without switch", {"--access-key-hash", H}, false, H},
        Case{"switch without hash", {"--write-teacher-config"}, true, ""},
        Case{"value with spaces kept for the installer to trim", {"--access-key-hash", "  AB  "}, false, "  AB  "},
        Case{"options between other arguments", {"file.txt", "--write", "x", "--access-key-hash", H, "y"}, true, H},
        Case{"other short and long options are ignored", {"-w", "--verbose", "--write-teacher-configs", "-help"}, false,
             ""},
        Case{"--help", {"--help"}, false, "", nullptr, true},
        Case{"-h", {"-h"}, false, "", nullptr, true},
        Case{"help prefixes", {"--h"}, false, "", nullptr, true},
        Case{"help beside the installer options", {"--write", "--access-key-hash", H, "--help"}, true, H, nullptr, true},
        Case{"help after double dash is not read", {"--", "--help"}, false, ""},
        Case{"longer than --help is not ours", {"--helpful", "-hh"}, false, ""},
        Case{"help with a joined value", {"--help=yes"}, false, "", "--help"},
        Case{"single dash forms are not ours", {"-write-teacher-config", "-access-key-hash", H}, false, ""},
        Case{"longer than the option is not a prefix", {"--access-key-hashes", H}, false, ""},
        Case{"other option with value ignored", {"--other=--write", "--access-key-hash", H}, false, H},
        Case{"double dash ends option reading", {"--", "--write-teacher-config"}, false, ""},
        Case{"after double dash even errors are ignored",
             {"--access-key-hash", H, "--", "--access-key-hash", "--write=1"}, false, H},
        Case{"double dash with equals is nothing", {"--=x", "--write"}, true, ""},
        Case{"a stray file name", {"classroom.json"}, false, ""},
        Case{"hash as last argument", {"--write-teacher-config", "--access-key-hash"}, false, "", "--access-key-hash"},
        Case{"prefix as last argument", {"--acc"}, false, "", "--access-key-hash"},
        Case{"hash followed by an option", {"--access-key-hash", "--write-teacher-config"}, false, "",
             "--access-key-hash"},
        Case{"hash followed by double dash", {"--access-key-hash", "--", H}, false, "", "--access-key-hash"},
        Case{"hash followed by a single dash word", {"--access-key-hash", "-abc"}, false, "", "--access-key-hash"},
        Case{"switch with a joined value", {"--write-teacher-config=yes", "--access-key-hash", H}, false, "",
             "--write-teacher-config"},
        Case{"switch prefix with a joined value", {"--write=", "--access-key-hash", H}, false, "",
             "--write-teacher-config"},
        Case{"first error wins", {"--write=1", "--access-key-hash"}, false, "", "--write-teacher-config"}),
    name_of);

}  // namespace
}  // namespace deskmora
