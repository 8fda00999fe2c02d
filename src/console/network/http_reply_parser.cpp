#include "console/network/http_reply_parser.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

#include "lan_protocol/utf8.h"

namespace deskmora {

namespace {

// The status line and headers of a reply (its interim replies and trailers
// too): far more than any agent sends, little enough to hold for a reply
// that never ends its head.
constexpr std::size_t MAX_HEAD_BYTES = 262144;
// A chunk's size line, extensions and all.
constexpr std::size_t MAX_CHUNK_LINE_BYTES = 4096;
// Beyond this a chunk size is no size (and would overflow its sum).
constexpr std::uint64_t MAX_CHUNK_SIZE = std::numeric_limits<std::uint64_t>::max() >> 8;

constexpr std::string_view VERSION_PREFIX = "HTTP/1.";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The reason phrase goes to the teacher as it stands; bytes that are not
// UTF-8 are taken as ISO-8859-1 (HTTP's historical charset) so the text
// stays displayable.
std::string readable_reason(std::string_view raw) {
  if (lan_protocol::utf8::is_valid(raw)) return std::string(raw);
  std::string text;
  for (const char c : raw) lan_protocol::utf8::append(text, static_cast<unsigned char>(c));
  return text;
}

// A decimal length with nothing around it but blanks; nullopt otherwise.
std::optional<std::uint64_t> decimal(std::string_view text) {
  text = trim_ascii(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

enum class Framing : std::uint8_t { none, invalid, length, chunked, to_close };

struct BodyFraming {
  Framing framing = Framing::none;
  std::uint64_t length = 0;
};

// RFC 9112 section 6.3: a transfer coding ending in chunked frames the body
// by its chunks, any other runs to the close; otherwise Content-Length, all
// of whose values (several headers, or a list) must agree.
BodyFraming framing_of(const lan_protocol::HeaderList& headers) {
  std::string_view last_coding;
  bool coded = false;
  std::optional<std::uint64_t> length;
  for (const auto& [name, value] : headers) {
    if (same_name(name, "Transfer-Encoding")) {
      coded = true;
      const std::string_view codings(value);
      last_coding = trim_ascii(codings.substr(codings.rfind(',') == std::string_view::npos ? 0 : codings.rfind(',') + 1));
    } else if (same_name(name, "Content-Length")) {
      std::string_view rest(value);
      while (true) {
        const std::size_t comma = rest.find(',');
        const std::optional<std::uint64_t> one = decimal(rest.substr(0, comma));
        if (!one || (length && *length != *one)) return {Framing::invalid, 0};
        length = one;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
  }
  if (coded) return {same_name(last_coding, "chunked") ? Framing::chunked : Framing::to_close, 0};
  if (length) return {Framing::length, *length};
  return {Framing::to_close, 0};
}

}  // namespace

HttpReplyParser::HttpReplyParser(const ExchangeLimits& limits) : limits_(limits) {}

void HttpReplyParser::finish() {
  state_ = State::done;
  result_.complete = true;
}

void HttpReplyParser::fail(const char* why) {
  state_ = State::failed;
  error_ = why;
  result_.complete = false;
}

bool HttpReplyParser::keep(std::string_view bytes) {
  const std::size_t room = body_limit_ - std::min(body_limit_, result_.body.size());
  if (bytes.size() > room) {
    result_.body.append(bytes.data(), room);
    finish();
    return false;
  }
  result_.body.append(bytes.data(), bytes.size());
  return true;
}

HttpReplyParser::State HttpReplyParser::feed(std::string_view bytes) {
  if (!bytes.empty()) any_byte_ = true;
  while (state_ == State::reading && !bytes.empty()) {
    switch (phase_) {
      case Phase::sized_body:
      case Phase::chunk_data: {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
        if (!keep(bytes.substr(0, take))) return state_;
        bytes.remove_prefix(take);
        remaining_ -= take;
        if (remaining_ == 0) {
          if (phase_ == Phase::sized_body) {
            finish();
          } else {
            phase_ = Phase::chunk_end;
          }
        }
        break;
      }
      case Phase::body_to_close:
        keep(bytes);
        bytes = {};
        break;
      default: {
        const std::size_t end = bytes.find('\n');
        const std::size_t piece = end == std::string_view::npos ? bytes.size() : end + 1;
        const bool chunk_line = phase_ == Phase::chunk_size || phase_ == Phase::chunk_end;
        if (chunk_line ? line_.size() + piece > MAX_CHUNK_LINE_BYTES : head_bytes_ + piece > MAX_HEAD_BYTES) {
          fail(INVALID_REPLY_TEXT);
          return state_;
        }
        if (!chunk_line) head_bytes_ += piece;
        if (end == std::string_view::npos) {
          line_.append(bytes.data(), bytes.size());
          bytes = {};
          // Something that is not HTTP shows in its first bytes; a peer
          // that sends them and then nothing is not waited for.
          if (phase_ == Phase::status_line &&
              line_.compare(0, std::min(line_.size(), VERSION_PREFIX.size()), VERSION_PREFIX, 0,
                            std::min(line_.size(), VERSION_PREFIX.size())) != 0) {
            fail(INVALID_REPLY_TEXT);
          }
          break;
        }
        std::string_view line;
        if (line_.empty()) {
          line = bytes.substr(0, end);
        } else {
          line_.append(bytes.data(), end);
          line = line_;
        }
        bytes.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        take_line(line);
        line_.clear();
        break;
      }
    }
  }
  return state_;
}

HttpReplyParser::State HttpReplyParser::end_of_stream() {
  if (state_ != State::reading) return state_;
  if (phase_ == Phase::body_to_close) {
    finish();
  } else if (phase_ == Phase::status_line && !any_byte_) {
    fail(NO_REPLY_TEXT);
  } else {
    fail(CUT_SHORT_TEXT);
  }
  return state_;
}

void HttpReplyParser::take_line(std::string_view line) {
  switch (phase_) {
    case Phase::status_line:
      take_status_line(line);
      break;
    case Phase::header_lines:
      take_header_line(line);
      break;
    case Phase::chunk_size:
      take_chunk_size(line);
      break;
    case Phase::chunk_end:
      if (!line.empty()) {
        fail(INVALID_REPLY_TEXT);
      } else {
        phase_ = Phase::chunk_size;
      }
      break;
    case Phase::trailer_lines:
      // Trailers say nothing the console uses; the empty line ends them.
      if (line.empty()) finish();
      break;
    default:
      break;
  }
}

// HTTP/1.x, at least one blank, three digits, then the end or a blank and
// the reason phrase (which may be empty).
void HttpReplyParser::take_status_line(std::string_view line) {
  if (line.size() < VERSION_PREFIX.size() + 1 || line.compare(0, VERSION_PREFIX.size(), VERSION_PREFIX) != 0 ||
      !std::isdigit(static_cast<unsigned char>(line[VERSION_PREFIX.size()]))) {
    fail(INVALID_REPLY_TEXT);
    return;
  }
  std::string_view rest = line.substr(VERSION_PREFIX.size() + 1);
  if (rest.empty() || !is_blank(rest.front())) {
    fail(INVALID_REPLY_TEXT);
    return;
  }
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  long status = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (i >= rest.size() || !std::isdigit(static_cast<unsigned char>(rest[i]))) {
      fail(INVALID_REPLY_TEXT);
      return;
    }
    status = status * 10 + (rest[i] - '0');
  }
  rest.remove_prefix(3);
  if ((!rest.empty() && !is_blank(rest.front())) || status < 100) {
    fail(INVALID_REPLY_TEXT);
    return;
  }
  result_.status = status;
  result_.reason = readable_reason(trim_ascii(rest));
  result_.headers.clear();
  phase_ = Phase::header_lines;
}

void HttpReplyParser::take_header_line(std::string_view line) {
  if (line.empty()) {
    end_of_head();
    return;
  }
  if (is_blank(line.front())) {
    // An obsolete folded line continues the header before it (RFC 9112
    // section 5.2: taken as one space); a head that starts with one has
    // nothing to continue.
    if (result_.headers.empty()) {
      fail(INVALID_REPLY_TEXT);
      return;
    }
    const std::string_view more = trim_ascii(line);
    std::string& value = result_.headers.back().second;
    if (!more.empty()) {
      if (!value.empty()) value += ' ';
      value.append(more.data(), more.size());
    }
    return;
  }
  const std::size_t colon = line.find(':');
  // A line without a colon names nothing; it is passed over.
  if (colon == std::string_view::npos) return;
  result_.headers.emplace_back(std::string(trim_ascii(line.substr(0, colon))),
                               std::string(trim_ascii(line.substr(colon + 1))));
}

void HttpReplyParser::end_of_head() {
  if (result_.status < 200) {
    // An interim reply: the final one follows.
    result_.headers.clear();
    phase_ = Phase::status_line;
    return;
  }
  result_.got_status = true;
  const bool success = result_.status >= 200 && result_.status <= 299;
  body_limit_ = success ? limits_.success_body : limits_.error_body;
  if ((!success && limits_.skip_error_body) || result_.status == 204 || result_.status == 304) {
    finish();
    return;
  }
  const BodyFraming body = framing_of(result_.headers);
  switch (body.framing) {
    case Framing::invalid:
      fail(INVALID_REPLY_TEXT);
      return;
    case Framing::length:
      if (body.length == 0) {
        finish();
        return;
      }
      // The announced length at once (within the limit): a body grown by
      // doubling would hold up to twice a large picture while it comes.
      result_.body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(body.length, body_limit_)));
      remaining_ = body.length;
      phase_ = Phase::sized_body;
      return;
    case Framing::chunked:
      phase_ = Phase::chunk_size;
      return;
    case Framing::to_close:
    case Framing::none:
      phase_ = Phase::body_to_close;
      return;
  }
}

// Hexadecimal digits, then blanks and extensions after a semicolon, which
// say nothing the console uses.
void HttpReplyParser::take_chunk_size(std::string_view line) {
  std::uint64_t size = 0;
  std::size_t digits = 0;
  for (; digits < line.size(); ++digits) {
    const char c = line[digits];
    int value = 0;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      value = c - 'A' + 10;
    } else {
      break;
    }
    if (size > MAX_CHUNK_SIZE) {
      fail(INVALID_REPLY_TEXT);
      return;
    }
    size = size * 16 + static_cast<std::uint64_t>(value);
  }
  std::string_view rest = line.substr(digits);
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  if (digits == 0 || (!rest.empty() && rest.front() != ';')) {
    fail(INVALID_REPLY_TEXT);
    return;
  }
  if (size == 0) {
    phase_ = Phase::trailer_lines;
    return;
  }
  remaining_ = size;
  phase_ = Phase::chunk_data;
}

}  // namespace deskmora
