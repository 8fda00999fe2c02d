// How a reply's bytes are read, whichever way the network cuts them: every
// case is parsed in one piece, a byte at a time and in two pieces at every
// cut, and all must agree.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/network/http_reply_parser.h"

namespace deskmora {
namespace {

using State = HttpReplyParser::State;

struct ParseCase {
  const char* description;
  std::string bytes;
  bool closed = true;  // the peer closes after the bytes
  State state = State::done;
  long status = 200;
  std::string reason = "OK";
  std::string body;
  std::string error;  // when failed
  std::optional<std::pair<std::string, std::string>> header;  // one that must be there
  std::size_t success_body = 64;
  bool skip_error_body = false;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.description; }

ParseCase row(const char* description, std::string bytes, bool closed, State state, long status = 200,
              std::string reason = "OK", std::string body = "", std::string error = "",
              std::optional<std::pair<std::string, std::string>> header = std::nullopt, std::size_t success_body = 64,
              bool skip_error_body = false) {
  return ParseCase{description, std::move(bytes), closed, state, status, std::move(reason), std::move(body),
                   std::move(error), std::move(header), success_body, skip_error_body};
}

std::vector<ParseCase> parse_cases() {
  const std::string head = "HTTP/1.1 200 OK\r\n";
  return {
      row("sized body", head + "Content-Length: 5\r\n\r\nhello", true, State::done, 200, "OK", "hello"),
      row("sized body, the peer still open", head + "Content-Length: 5\r\n\r\nhello", false, State::done, 200, "OK",
       "hello"),
      row("bytes past the length are not the reply's", head + "Content-Length: 2\r\n\r\nhello", false, State::done, 200,
       "OK", "he"),
      row("empty sized body", head + "Content-Length: 0\r\n\r\n", false, State::done, 200, "OK", ""),
      row("chunked with extensions and trailers",
       head + "Transfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\nA \r\n, world!!!\r\n0\r\nX-Sum: 1\r\n\r\n", false,
       State::done, 200, "OK", "hello, world!!!"),
      row("chunked beats a length", head + "Content-Length: 99\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
       false, State::done, 200, "OK", "ok"),
      row("another coding runs to the close", head + "Transfer-Encoding: gzip\r\n\r\nzzz", true, State::done, 200, "OK",
       "zzz"),
      row("chunk size that is no number", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", false,
       State::failed, 200, "OK", "", INVALID_REPLY_TEXT),
      row("chunk not ended by a line end", head + "Transfer-Encoding: chunked\r\n\r\n2\r\nokXX\r\n0\r\n\r\n", false,
       State::failed, 200, "OK", "ok", INVALID_REPLY_TEXT),
      row("chunk size that overflows", head + "Transfer-Encoding: chunked\r\n\r\n" + std::string(40, 'f') + "\r\n",
       false, State::failed, 200, "OK", "", INVALID_REPLY_TEXT),
      row("body to the close", head + "Content-Type: text/plain\r\n\r\nall of it", true, State::done, 200, "OK",
       "all of it"),
      row("body to the close, not closed yet", head + "\r\nsome", false, State::reading, 200, "OK", "some"),
      row("HTTP/1.0 without a length", "HTTP/1.0 200 OK\r\n\r\nold", true, State::done, 200, "OK", "old"),
      row("bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, State::done, 200, "OK", "ok"),
      row("interim replies first", "HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n" + head +
                                    "Content-Length: 2\r\n\r\nok",
       false, State::done, 200, "OK", "ok", "", std::pair<std::string, std::string>{"X-A", ""}),
      row("folded header line", head + "Content-Type: image/\r\n\tjpeg\r\nContent-Length: 0\r\n\r\n", false, State::done,
       200, "OK", "", "", std::pair<std::string, std::string>{"Content-Type", "image/ jpeg"}),
      row("folded first header line", head + " X-Folded: 1\r\nContent-Length: 0\r\n\r\n", false, State::failed, 200,
       "OK", "", INVALID_REPLY_TEXT),
      row("header without a colon is passed over", head + "Garbage\r\nContent-Length: 1\r\n\r\nx", false, State::done,
       200, "OK", "x"),
      row("header name and value trimmed", head + "Content-Type \t:\t image/jpeg  \r\nContent-Length: 0\r\n\r\n", false,
       State::done, 200, "OK", "", "", std::pair<std::string, std::string>{"Content-Type", "image/jpeg"}),
      row("status line without a reason", "HTTP/1.1 418\r\nContent-Length: 0\r\n\r\n", false, State::done, 418, ""),
      row("reason with inner spaces", "HTTP/1.1 503 Service  Unavailable Now \r\nContent-Length: 0\r\n\r\n", false,
       State::done, 503, "Service  Unavailable Now"),
      row("reason in ISO-8859-1", "HTTP/1.1 409 Caf\xe9\r\nContent-Length: 0\r\n\r\n", false, State::done, 409,
       "Caf\xc3\xa9"),
      row("status of four digits", "HTTP/1.1 2000 OK\r\n\r\n", false, State::failed, 0, "", "", INVALID_REPLY_TEXT),
      row("status below 100", "HTTP/1.1 099 Odd\r\n\r\n", false, State::failed, 0, "", "", INVALID_REPLY_TEXT),
      row("HTTP/2 status line", "HTTP/2 200\r\n\r\n", false, State::failed, 0, "", "", INVALID_REPLY_TEXT),
      row("not HTTP at all", "SSH-2.0-OpenSSH\r\n\r\n", false, State::failed, 0, "", "", INVALID_REPLY_TEXT),
      row("not HTTP, no line end yet", "SSH-2", false, State::failed, 0, "", "", INVALID_REPLY_TEXT),
      row("lengths that disagree", head + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nokk", false, State::failed, 200,
       "OK", "", INVALID_REPLY_TEXT),
      row("lengths that agree", head + "Content-Length: 2, 2\r\nContent-Length: 2\r\n\r\nok", false, State::done, 200,
       "OK", "ok"),
      row("length that is no number", head + "Content-Length: 2x\r\n\r\nok", false, State::failed, 200, "OK", "",
       INVALID_REPLY_TEXT),
      row("body over the limit is cut and ends the reply", head + "Content-Length: 100\r\n\r\n" + std::string(70, 'b'),
       false, State::done, 200, "OK", std::string(64, 'b')),
      row("body of exactly the limit", head + "Content-Length: 64\r\n\r\n" + std::string(64, 'b'), false, State::done,
       200, "OK", std::string(64, 'b')),
      row("chunked body over the limit", head + "Transfer-Encoding: chunked\r\n\r\n46\r\n" + std::string(70, 'c'), false,
       State::done, 200, "OK", std::string(64, 'c')),
      row("error body kept to its own limit", "HTTP/1.1 500 Oops\r\nContent-Length: 20\r\n\r\n" + std::string(20, 'e'),
       false, State::done, 500, "Oops", std::string(16, 'e')),
      row("error body skipped", "HTTP/1.1 503 Busy\r\nContent-Length: 50\r\n\r\n", false, State::done, 503, "Busy", "",
       "", std::nullopt, 64, true),
      row("no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n", false, State::done, 204,
       "No Content"),
      row("no body for 304", "HTTP/1.1 304 Not Modified\r\n\r\n", false, State::done, 304, "Not Modified"),
      row("closed before anything", "", true, State::failed, 0, "", "", NO_REPLY_TEXT),
      row("closed mid status line", "HTTP/1.1 20", true, State::failed, 0, "", "", CUT_SHORT_TEXT),
      row("closed mid-head", head + "Content-", true, State::failed, 200, "OK", "", CUT_SHORT_TEXT),
      row("closed mid-body", head + "Content-Length: 9\r\n\r\nabc", true, State::failed, 200, "OK", "abc",
       CUT_SHORT_TEXT),
      row("closed before the last chunk", head + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true, State::failed,
       200, "OK", "abc", CUT_SHORT_TEXT),
      row("closed in the trailers", head + "Transfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\n", true, State::failed, 200,
       "OK", "", CUT_SHORT_TEXT),
      row("a head that never ends", head + "X-Pad: " + std::string(300000, 'p'), false, State::failed, 200, "OK", "",
       INVALID_REPLY_TEXT),
  };
}

struct Parsed {
  State state;
  ExchangeResult result;
  std::string error;
};

Parsed parse_in_pieces(const ParseCase& c, const std::vector<std::string_view>& pieces) {
  ExchangeLimits limits;
  limits.success_body = c.success_body;
  limits.error_body = 16;
  limits.skip_error_body = c.skip_error_body;
  HttpReplyParser parser(limits);
  for (const std::string_view piece : pieces) {
    if (parser.feed(piece) != State::reading) break;
  }
  if (c.closed) parser.end_of_stream();
  return Parsed{parser.state(), parser.result(), parser.error()};
}

void expect_case(const ParseCase& c, const Parsed& p) {
  EXPECT_EQ(p.state, c.state);
  EXPECT_EQ(p.result.complete, c.state == State::done);
  EXPECT_EQ(p.error, c.error);
  EXPECT_EQ(p.result.status, c.status);
  EXPECT_EQ(p.result.reason, c.reason);
  EXPECT_EQ(p.result.body, c.body);
  if (c.header) {
    EXPECT_EQ(lan_protocol::find_header(p.result.headers, c.header->first), c.header->second);
  }
}

class HttpReplyParserTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HttpReplyParserTest, ReadsTheReplyHoweverItIsCut) {
  const ParseCase& c = GetParam();
  const std::string_view all(c.bytes);
  {
    SCOPED_TRACE("one piece");
    expect_case(c, parse_in_pieces(c, {all}));
  }
  {
    SCOPED_TRACE("a byte at a time");
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < all.size(); ++i) bytes.push_back(all.substr(i, 1));
    expect_case(c, parse_in_pieces(c, bytes));
  }
  if (all.size() < 4096) {
    for (std::size_t cut = 1; cut < all.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      expect_case(c, parse_in_pieces(c, {all.substr(0, cut), all.substr(cut)}));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HttpReplyParserTest, ::testing::ValuesIn(parse_cases()),
                         [](const ::testing::TestParamInfo<ParseCase>& row) {
                           std::string name = row.param.description;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace deskmora
