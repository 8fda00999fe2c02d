// Runs the deskmora-lan binary as a separate process, the way agent builders
// and outside checks use it: arguments, bytes on standard input, and the exact
// bytes and exit status that come back. The expected texts and signatures are
// known-answer vectors computed independently (Python's json, hmac, hashlib).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Starts the deskmora-lan program through run_tool, gives it arguments and standard input, and
// compares its exit status and output texts with fixed expectations. Two tables of Case rows drive
// two parameterised tests: one for runs that give an answer (status 0 or 1) and one for runs that
// must be refused (status 2). The shared constants are defined above the tables because the rows
// are built from them during static initialisation, which follows the order of definition. The
// round-trip tests at the end feed the output of one run into the next, on the live clock or on
// the fixed payload. Runs share no process: what passes between them goes through the test's own
// strings.
extern char** environ;

namespace {

// What one run left behind. The status stays -1 when the tool could not be started or did not exit
// normally; no test expects that value, so such a run cannot pass for an answer.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Feeds `input` and collects both outputs at once with poll(), so neither
// side can block the other on a full pipe.
RunResult run_tool(const std::vector<std::string>& args, const std::string& input) {
  signal(SIGPIPE, SIG_IGN);  // the tool may exit before reading its input
  // In each pair index 0 is the read end and index 1 the write end. The tool therefore gets
  // in_pipe[0], out_pipe[1] and err_pipe[1], and the test keeps the other three.
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child in the order they are added, so the pipe ends must be put on 0,
  // 1 and 2 before the originals are closed.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // The child has to lose its copies of the test's ends as well. If it kept in_pipe[1], it would
  // hold its own standard input open and never read end of file.
  for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  // DESKMORA_BUILD_DIR must be a string macro given by the build. The full path goes to
  // posix_spawn, which does not search PATH, so an installed copy of the tool is never picked up
  // instead.
  const std::string program = std::string(DESKMORA_BUILD_DIR) + "/deskmora-lan";
  // The argument array only borrows the characters of `program` and `args`; both outlive the
  // posix_spawn call. The const_casts are there for its parameter type, and a null pointer has to
  // end the array.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The test gives up its copies of the tool's ends. With out_pipe[1] or err_pipe[1] still open
  // here, the reads below would never reach end of file, and the loop would end only through its
  // timeout.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // posix_spawn returns an error number instead of setting errno. On failure there is no child to
  // wait for, so only the three remaining pipe ends are closed and the default result, with status
  // -1, goes back.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return {};
  }
  // POLLOUT promises some room in the pipe, not room for the whole input. A blocking write of a
  // long input could stop here while the tool itself waits for its output to be read; a
  // non-blocking one takes what fits and returns.
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

  RunResult result;
  int in_fd = in_pipe[1];
  std::size_t written = 0;
  // With nothing to send, the tool should see end of file straight away. From here on -1 marks a
  // closed end.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  // The loop lasts until both outputs reach end of file, whether or not the input was fully taken:
  // a tool that refuses its arguments may exit without reading any of it.
  while (out_fd >= 0 || err_fd >= 0) {
    // poll skips entries with a negative descriptor and sets their revents to 0, so closed ends
    // can keep their places and the indexes 0, 1 and 2 stay fixed.
    pollfd fds[3] = {{in_fd, POLLOUT, 0}, {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    // The 10 seconds bound each wait without any event, not the whole run. A poll error, which is
    // negative, takes the same way out as the timeout. The kill matters because waitpid below
    // would otherwise wait for a tool that hangs.
    if (poll(fds, 3, 10000) <= 0) {
      ADD_FAILURE() << "deskmora-lan did not finish";
      kill(pid, SIGKILL);
      break;
    }
    if (in_fd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      }
      // EAGAIN only means that the pipe is full, so the same remainder is tried again after the
      // next poll. Any other error, such as EPIPE from a tool that has already exited, ends the
      // feeding. After the last byte the close is what tells the tool that its input is complete.
      if ((n < 0 && errno != EAGAIN) || written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    // Makes at most one read per wake-up, so that neither output starves the other. POLLHUP can
    // arrive while bytes are still in the pipe, which is why a hang-up leads to a read too, and
    // only a read without data closes the end. `fd` is a reference: setting it to -1 is what lets
    // the outer loop finish.
    const auto drain = [](int& fd, short revents, std::string& sink) {
      if (fd < 0 || (revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return;
      }
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fd);
        fd = -1;
      }
    };
    drain(out_fd, fds[1].revents, result.out);
    drain(err_fd, fds[2].revents, result.err);
  }
  // Reached when the outputs ended before the input was taken. Closing before waitpid gives a tool
  // still reading its input an end of file, so the wait can finish.
  if (in_fd >= 0) {
    close(in_fd);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  // A tool ended by a signal, the SIGKILL above included, has no exit status and is reported as
  // -1.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

// SHA-256 of "test": a well-formed access key hash.
const std::string kHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// A discovery-reply-like payload with Thai text, a control character, a big
// integer, a float 1.0 and a nested "signature" that must stay.
const std::string kPayload =
    R"({"timestamp":1700000000,"kind":"device","signature":"dropped","nonce":"0123456789abcdef0123456789abcdef",)"
    R"("device":{"student_name":"สมชาย ใจดี","signature":"kept","room_name":"ห้อง ๒","logged_in":true,"ratio":1.0,)"
    R"("big":123456789012345678901234567890},"request_nonce":"x\n\u001f/"})";
// Expected canonical form of kPayload. The members are sorted at both levels, the outer
// "signature" is gone while the one inside "device" stays, the big integer keeps all its digits,
// and 1.0 does not become 1.
const std::string kPayloadCanonical =
    R"({"device":{"big":123456789012345678901234567890,"logged_in":true,"ratio":1.0,"room_name":"ห้อง ๒",)"
    R"("signature":"kept","student_name":"สมชาย ใจดี"},"kind":"device","nonce":"0123456789abcdef0123456789abcdef",)"
    R"("request_nonce":"x\n\u001f/","timestamp":1700000000})";
// The signature of kPayloadCanonical under kHash, as 64 hex digits.
const std::string kPayloadSignature = "60866875667488e6c8ab1243a1c99067d6aec54e8ecec51efc8a18da96b644c5";

// signed HASH device over these extras is deterministic: they fix the
// timestamp and nonce in place.
const std::string kSignedExtras =
    R"({"timestamp":1700000000,"nonce":"0123456789abcdef0123456789abcdef",)"
    R"("device":{"computer_name":"เครื่อง-01","monitor_count":2}})";
// Unlike canonical text, a signed payload is not sorted: kind comes first, then the extras in
// their given order, then the signature. The same text is the expected output of `signed` and the
// input of the `verify` rows, whose times are counted from 1700000000.
const std::string kSigned =
    R"({"kind":"device","timestamp":1700000000,"nonce":"0123456789abcdef0123456789abcdef",)"
    R"("device":{"computer_name":"เครื่อง-01","monitor_count":2},)"
    R"("signature":"ec54eb9783a68d5f61b992ec1d7ac37aaa9775f7d8e0ed5ea8e06ddf1c462bb3"})";

// These three belong together: the signature covers this body with POST, /api/message?a=1&b=2, the
// timestamp 1700000000, this nonce and kHash. Changing one of them calls for a new signature.
const std::string kBody = R"({"message":"สวัสดี"})";
const std::string kHttpNonce = "00112233445566778899aabbccddeeff";
const std::string kHttpSignature = "f6df7052193cc0e4b4a2ad685dac97f51fd36c81ad2aa2b8c20a7d257480382d";

// Turns computer 01 into 02 and leaves the signature as it was, so the text is still well-formed
// JSON and only the signature check can fail. The text must contain the name: otherwise find gives
// npos and replace throws.
std::string tampered(std::string text) {
  text.replace(text.find("เครื่อง-01"), std::string("เครื่อง-01").size(), "เครื่อง-02");
  return text;
}

// One run and what it should give. The refusal test does not read `status` and `out`, since its
// expectations are the same for all rows.
struct Case {
  const char* description;
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
};

// GoogleTest finds this by argument-dependent lookup and prints the description in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.description; }

// "verify 61 s later fails" -> "verify_61_s_later_fails", so ctest lists the case.
std::string case_name(const testing::TestParamInfo<Case>& info) {
  // A run of other characters becomes a single underscore, and none is put at the front. The index
  // at the end keeps names unique, as GoogleTest requires, even if two descriptions reduce to the
  // same words. Row 19 gives "verify_61_s_later_fails_19"; a description ending in ")" keeps an
  // underscore for it, as in "verify_truncates_a_decimal_now_60_9_s_later__22". Inserting a row
  // shifts the numbers of those after it.
  std::string name;
  // The cast to unsigned char is needed because isalnum is undefined for negative values other
  // than EOF.
  for (const char* p = info.param.description; *p != '\0'; ++p) {
    const bool word = std::isalnum(static_cast<unsigned char>(*p)) != 0;
    if (word) {
      name += *p;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  return name + "_" + std::to_string(info.index);
}

class DeskmoraLanAnswers : public testing::TestWithParam<Case> {};

// The output is compared whole, so a line break added after an answer would fail. Standard error
// must stay empty for status 1 too: "false" is an answer, not an error.
TEST_P(DeskmoraLanAnswers, PrintsExactlyTheAnswer) {
  const Case& c = GetParam();
  const RunResult r = run_tool(c.args, c.input);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, "");
}

// The time window includes both ends: signed at 1700000000, the payload passes at 1700000060 and
// 1699999940 and fails one second beyond either. Fractions are cut first, so 1700000060.9 counts
// as 60 s late and passes, while 1699999939.99 counts as 61 s early and fails. In the sorting row
// U+FFFF precedes the emoji U+1F600; by UTF-16 units the emoji's first half, D83D, would come
// first. http-verify still names the nonce when only the signature is wrong, but leaves it out
// when the time is outside the window or the header is absent.
const Case kAnswers[] = {
    // Canonical text.
    {"canonical drops only the top-level signature, sorts, keeps Thai raw", {"canonical"}, kPayload, 0,
     kPayloadCanonical},
    {"canonical sorts keys by code point, not UTF-16", {"canonical"},
     R"({"é":1,"a":2,"_":3,"B":4,"\uffff":5,"\ud83d\ude00":6})", 0, "{\"B\":4,\"_\":3,\"a\":2,\"é\":1,\"\xEF\xBF\xBF\":5,\"😀\":6}"},
    {"canonical takes the last of duplicate keys", {"canonical"}, R"({"b":1,"a":2,"b":3})", 0, R"({"a":2,"b":3})"},
    {"canonical rewrites numbers by their kind", {"canonical"}, R"({"a":1.50,"b":1E2,"c":-0,"d":NaN,"e":1e16,"f":0.00001})",
     0, R"({"a":1.5,"b":100.0,"c":0,"d":NaN,"e":1e+16,"f":1e-05})"},
    {"canonical accepts surrounding JSON white space", {"canonical"}, " \t\r\n{}\n", 0, "{}"},
    // Compact texts.
    {"compact keeps insertion order and the signature", {"compact"},
     R"({"b":"ก😀\u007f","a":[1,2.5,null,true],"signature":"s"})", 0,
     "{\"b\":\"ก😀\x7f\",\"a\":[1,2.5,null,true],\"signature\":\"s\"}"},
    {"compact --ascii escapes everything outside printable ASCII", {"compact", "--ascii"},
     R"({"b":"ก😀\u007f","a":[1,2.5,null,true],"signature":"s"})", 0,
     R"({"b":"\u0e01\ud83d\ude00\u007f","a":[1,2.5,null,true],"signature":"s"})"},
    {"compact keeps the last duplicate in the first place", {"compact"}, R"({"b":1,"a":2,"b":3})", 0,
     R"({"b":3,"a":2})"},
    {"compact takes any kind of value", {"compact"}, "[1.50,1E2,-0,\"a/b\"]", 0, "[1.5,100.0,0,\"a/b\"]"},
    {"compact --ascii writes a lone surrogate as its escape", {"compact", "--ascii"}, R"("\uD800x")", 0,
     R"("\ud800x")"},
    // Keys.
    {"key-bytes of a stored hash is its digits", {"key-bytes", kHash}, "", 0, kHash},
    {"key-bytes trims white space (no-break space too) and lowers", {"key-bytes", "  \t9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08\u00a0"},
     "", 0, kHash},
    {"key-bytes of other text is its SHA-256", {"key-bytes", "not-a-hash"}, "", 0,
     "b5c78051193e144a877bd1634162341eb2d9cc9fc4b93fd3f890fb6b5009d297"},
    {"hash-key hashes the bytes as given, line break included", {"hash-key"}, "secret\n", 0,
     "b37e50cedcd3e3f1ff64f4afc0422084ae694253cf399326868e07a35f4a45fb"},
    {"hash-key of nothing is the digest of empty input", {"hash-key"}, "", 0,
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    // Signing.
    {"sign covers the canonical text", {"sign", kHash}, kPayload, 0, kPayloadSignature},
    {"signed with given timestamp and nonce is deterministic", {"signed", kHash, "device"}, kSignedExtras, 0, kSigned},
    // Verification across the window.
    {"verify at the signing time", {"verify", kHash, "--now", "1700000000"}, kSigned, 0, "true"},
    {"verify 60 s later passes", {"verify", kHash, "--now", "1700000060"}, kSigned, 0, "true"},
    {"verify 61 s later fails", {"verify", kHash, "--now", "1700000061"}, kSigned, 1, "false"},
    {"verify 60 s earlier passes", {"verify", kHash, "--now=1699999940"}, kSigned, 0, "true"},
    {"verify 61 s earlier fails", {"verify", kHash, "--now", "1699999939"}, kSigned, 1, "false"},
    {"verify truncates a decimal now (60.9 s later)", {"verify", kHash, "--now", "1700000060.9"}, kSigned, 0, "true"},
    {"verify truncates a decimal now toward zero", {"verify", "--now", "1699999939.99", kHash}, kSigned, 1, "false"},
    {"verify with the expected kind", {"verify", kHash, "--kind", "device", "--now", "1700000000"}, kSigned, 0, "true"},
    {"verify with another kind", {"verify", kHash, "--kind", "discover", "--now", "1700000000"}, kSigned, 1, "false"},
    {"verify with another key", {"verify", "other", "--now", "1700000000"}, kSigned, 1, "false"},
    {"verify of a changed member", {"verify", kHash, "--now", "1700000000"}, tampered(kSigned), 1, "false"},
    {"verify of a payload that cannot be written canonically", {"verify", kHash, "--now", "1700000000"},
     R"({"kind":"device","timestamp":1700000000,"nonce":"0123456789abcdef0123456789abcdef","x":"\udc00",)"
     R"("signature":"ec54eb9783a68d5f61b992ec1d7ac37aaa9775f7d8e0ed5ea8e06ddf1c462bb3"})",
     1, "false"},
    // HTTP requests.
    {"http-sign over the raw body", {"http-sign", "POST", "/api/message?a=1&b=2", "1700000000", kHttpNonce, kHash},
     kBody, 0, kHttpSignature},
    {"http-sign signs a lower-case method upper-cased",
     {"http-sign", "post", "/api/message?a=1&b=2", "1700000000", kHttpNonce, kHash}, kBody, 0, kHttpSignature},
    {"http-verify accepts the matching request",
     {"http-verify", "POST", "/api/message?a=1&b=2", kHash, "--now", "1700000060", "--header",
      "X-Quorvane-Timestamp: 1700000000", "--header", "X-Quorvane-Nonce: " + kHttpNonce, "--header",
      "X-Quorvane-Signature: " + kHttpSignature},
     kBody, 0, "true " + kHttpNonce},
    {"http-verify strips optional white space and ignores name case",
     {"http-verify", "POST", "/api/message?a=1&b=2", kHash, "--now", "1700000000", "--header",
      "x-quorvane-timestamp:1700000000 ", "--header", "X-QUORVANE-NONCE:\t " + kHttpNonce + "\t", "--header",
      "x-Quorvane-Signature:  " + kHttpSignature},
     kBody, 0, "true " + kHttpNonce},
    {"http-verify of another body gives false and the nonce",
     {"http-verify", "POST", "/api/message?a=1&b=2", kHash, "--now", "1700000000", "--header",
      "X-Quorvane-Timestamp: 1700000000", "--header", "X-Quorvane-Nonce: " + kHttpNonce, "--header",
      "X-Quorvane-Signature: " + kHttpSignature},
     kBody + " ", 1, "false " + kHttpNonce},
    {"http-verify of a reordered query",
     {"http-verify", "POST", "/api/message?b=2&a=1", kHash, "--now", "1700000000", "--header",
      "X-Quorvane-Timestamp: 1700000000", "--header", "X-Quorvane-Nonce: " + kHttpNonce, "--header",
      "X-Quorvane-Signature: " + kHttpSignature},
     kBody, 1, "false " + kHttpNonce},
    {"http-verify 61 s late gives false and no nonce",
     {"http-verify", "POST", "/api/message?a=1&b=2", kHash, "--now", "1700000061", "--header",
      "X-Quorvane-Timestamp: 1700000000", "--header", "X-Quorvane-Nonce: " + kHttpNonce, "--header",
      "X-Quorvane-Signature: " + kHttpSignature},
     kBody, 1, "false "},
    {"http-verify without a nonce header gives false and no nonce",
     {"http-verify", "POST", "/api/message?a=1&b=2", kHash, "--now", "1700000000", "--header",
      "X-Quorvane-Timestamp: 1700000000", "--header", "X-Quorvane-Signature: " + kHttpSignature},
     kBody, 1, "false "},
};

// The prefix and case_name make up the full test name, such as
// Vectors/DeskmoraLanAnswers.PrintsExactlyTheAnswer/verify_61_s_later_fails_19, which is what a
// test filter has to match.
INSTANTIATE_TEST_SUITE_P(Vectors, DeskmoraLanAnswers, testing::ValuesIn(kAnswers), case_name);

// Every refusal: status 2, nothing on standard output, one line on standard error.
class DeskmoraLanRefuses : public testing::TestWithParam<Case> {};

TEST_P(DeskmoraLanRefuses, WithOneLineAndStatusTwo) {
  const Case& c = GetParam();
  const RunResult r = run_tool(c.args, c.input);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // An assertion rather than an expectation, because back() below is undefined on an empty string.
  ASSERT_FALSE(r.err.empty());
  // One line break in total, and that one at the very end, together mean a single finished line.
  // The row with "X\nY" as a header depends on this: its line break must not reach the message
  // raw.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.back(), '\n') << r.err;
}

// Where an option of `verify` is at fault, the input is the valid kSigned, so the refusal can only
// come from the arguments. 9223372036854775808 is 2^63, one more than a signed 64-bit integer
// holds. The line between status 2 and status 1 also shows here: `sign` refuses a lone surrogate,
// whereas `verify` answers "false" to a payload holding one; a payload that is no object is
// refused by `verify` as well.
const Case kRefusals[] = {
    {"no command", {}, "", 2, ""},
    {"unknown command", {"frobnicate"}, "{}", 2, ""},
    {"unknown option", {"canonical", "--pretty"}, "{}", 2, ""},
    {"an option with a value it does not take", {"compact", "--ascii=yes"}, "{}", 2, ""},
    {"an option given twice", {"verify", kHash, "--now", "1", "--now", "2"}, kSigned, 2, ""},
    {"an option without its value", {"verify", kHash, "--kind"}, kSigned, 2, ""},
    {"a missing argument", {"key-bytes"}, "", 2, ""},
    {"an extra argument", {"sign", kHash, "extra"}, "{}", 2, ""},
    {"an argument that is not UTF-8", {"key-bytes", "\xff\xfe"}, "", 2, ""},
    {"now that is not a number", {"verify", kHash, "--now", "soon"}, kSigned, 2, ""},
    {"now with an exponent", {"verify", kHash, "--now", "1.7e9"}, kSigned, 2, ""},
    {"now beyond 64 bits", {"verify", kHash, "--now", "9223372036854775808"}, kSigned, 2, ""},
    {"canonical of an array", {"canonical"}, "[1,2]", 2, ""},
    {"canonical of text that is not JSON", {"canonical"}, "{\"a\":}", 2, ""},
    {"canonical after a byte-order mark", {"canonical"}, "\xEF\xBB\xBF{}", 2, ""},
    {"canonical of invalid UTF-8", {"canonical"}, "{\"a\":\"\xC0\xAF\"}", 2, ""},
    {"canonical of a lone surrogate", {"canonical"}, R"({"a":"\ud800"})", 2, ""},
    {"compact of a lone surrogate in a key", {"compact"}, R"({"\udfff":1})", 2, ""},
    {"compact of nothing", {"compact"}, "", 2, ""},
    {"sign of a lone surrogate", {"sign", kHash}, R"({"a":"\ud800"})", 2, ""},
    {"signed with a kind member", {"signed", kHash, "device"}, R"({"kind":"x"})", 2, ""},
    {"verify of a non-object", {"verify", kHash}, "\"text\"", 2, ""},
    {"a line break in a quoted argument stays on one line", {"http-verify", "GET", "/", kHash, "--header", "X\nY"},
     "", 2, ""},
    {"http-verify with a header without a colon", {"http-verify", "GET", "/", kHash, "--header", "X-Quorvane-Nonce"},
     "", 2, ""},
    {"http-sign with too few arguments", {"http-sign", "GET", "/", "1700000000", kHash}, "", 2, ""},
};

INSTANTIATE_TEST_SUITE_P(Errors, DeskmoraLanRefuses, testing::ValuesIn(kRefusals), case_name);

// Round trips through the tool alone, on the live wall clock: what the tool
// signs now, it verifies now.
TEST(DeskmoraLanRoundTrip, SignedVerifiesOnTheWallClock) {
  // The extras hold neither timestamp nor nonce, so the tool supplies them. The verification below
  // passes no --now and therefore has to run within the 60 s window.
  const RunResult made = run_tool({"signed", kHash, "discover"}, R"({"console":"QuorvaneDeskmora"})");
  ASSERT_EQ(made.status, 0) << made.err;
  // rfind with position 0 can match only at the start, so this tests the beginning of the output
  // without searching the rest.
  EXPECT_EQ(made.out.rfind(R"({"kind":"discover","timestamp":)", 0), 0u) << made.out;
  EXPECT_NE(made.out.find(R"(,"console":"QuorvaneDeskmora","signature":")"), std::string::npos) << made.out;

  const RunResult checked = run_tool({"verify", kHash, "--kind", "discover"}, made.out);
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, "true");

  // With " x" added, the key is no longer 64 hex digits and counts as other text. A wrong key is
  // still a valid question, hence status 1 and not 2.
  const RunResult wrong_key = run_tool({"verify", kHash + " x", "--kind", "discover"}, made.out);
  EXPECT_EQ(wrong_key.status, 1);
  EXPECT_EQ(wrong_key.out, "false");
}

TEST(DeskmoraLanRoundTrip, SignPlacedIntoThePayloadVerifies) {
  const RunResult signature = run_tool({"sign", kHash}, kPayload);
  ASSERT_EQ(signature.status, 0) << signature.err;
  std::string payload = kPayload;
  // The 9 characters are the word dropped with its two quotes. Filling in the signature does not
  // alter what was signed, because canonical text leaves out the top-level signature; the nested
  // one, "kept", is covered and must not be touched.
  payload.replace(payload.find("\"dropped\""), 9, "\"" + signature.out + "\"");
  const RunResult checked = run_tool({"verify", kHash, "--kind", "device", "--now", "1700000030"}, payload);
  EXPECT_EQ(checked.out, "true");
  EXPECT_EQ(checked.status, 0);
}

TEST(DeskmoraLanRoundTrip, HttpSignAgreesWithHttpVerifyOnTheWallClock) {
  // The plus sign and the outer spaces are deliberate: http-sign takes the timestamp as text and
  // signs it with them, for example " +1700000000 ".
  const std::string timestamp = " +" + std::to_string(std::time(nullptr)) + " ";
  const std::string nonce = "fedcba98765432100123456789abcdef";
  const std::string body(300, '\0');  // binary-safe: NUL bytes all through
  const RunResult signature = run_tool({"http-sign", "PUT", "/api/lock?x=%20", timestamp, nonce, kHash}, body);
  ASSERT_EQ(signature.status, 0) << signature.err;
  ASSERT_EQ(signature.out.size(), 64u);

  // A header value loses its outer spaces on the way, so only an unpadded
  // timestamp text arrives as it was signed.
  const RunResult padded = run_tool({"http-verify", "PUT", "/api/lock?x=%20", kHash, "--header",
                                     "X-Quorvane-Timestamp: " + timestamp, "--header", "X-Quorvane-Nonce: " + nonce,
                                     "--header", "X-Quorvane-Signature: " + signature.out},
                                    body);
  // The nonce after "false" shows that the trimmed timestamp was still read and found inside the
  // window, so it is the signature that does not match.
  EXPECT_EQ(padded.out, "false " + nonce);

  // Cuts one space from each end and keeps the plus sign: " +1700000000 " has 13 characters, and
  // the 11 from index 1 give "+1700000000". This form survives the header unchanged, so the
  // signature made over it verifies.
  const std::string plain = timestamp.substr(1, timestamp.size() - 2);
  const RunResult resigned = run_tool({"http-sign", "PUT", "/api/lock?x=%20", plain, nonce, kHash}, body);
  const RunResult checked = run_tool({"http-verify", "PUT", "/api/lock?x=%20", kHash, "--header",
                                      "X-Quorvane-Timestamp: " + plain, "--header", "X-Quorvane-Nonce: " + nonce,
                                      "--header", "X-Quorvane-Signature: " + resigned.out},
                                     body);
  EXPECT_EQ(checked.out, "true " + nonce);
  EXPECT_EQ(checked.status, 0);

  // One byte in the middle changes and the length stays 300. A check that stopped at the first NUL
  // or looked only at the length would miss it.
  std::string changed = body;
  changed[150] = '\1';
  const RunResult tampered_body = run_tool({"http-verify", "PUT", "/api/lock?x=%20", kHash, "--header",
                                            "X-Quorvane-Timestamp: " + plain, "--header", "X-Quorvane-Nonce: " + nonce,
                                            "--header", "X-Quorvane-Signature: " + resigned.out},
                                           changed);
  EXPECT_EQ(tampered_body.out, "false " + nonce);
  EXPECT_EQ(tampered_body.status, 1);
}

}  // namespace
