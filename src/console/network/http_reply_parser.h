// An agent's HTTP/1.x reply read as its bytes arrive (RFC 9112): interim
// 1xx replies skipped, folded header lines unfolded, the body framed by
// Content-Length, chunked coding (its trailers read and dropped) or the
// connection's end, and kept up to the limit for its status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/network/http_exchange.h"

namespace deskmora {

// The failures a reply itself can have, as the exchange reports them.
inline constexpr const char* INVALID_REPLY_TEXT = "Invalid HTTP response";
inline constexpr const char* NO_REPLY_TEXT = "Remote end closed connection without response";
inline constexpr const char* CUT_SHORT_TEXT = "Connection closed before the reply was complete";

class HttpReplyParser {
 public:
  enum class State : std::uint8_t {
    reading,  // more bytes are wanted
    done,     // the reply ended, or a limit ended it: nothing more is read
    failed,   // the bytes are no HTTP reply, or stopped short; error() says how
  };

  explicit HttpReplyParser(const ExchangeLimits& limits);

  // Takes the next bytes from the connection. Bytes past the reply's end
  // are not part of it and are dropped.
  State feed(std::string_view bytes);
  // The peer closed its side: ends a body that runs to the close, fails a
  // reply cut short.
  State end_of_stream();

  State state() const { return state_; }
  const std::string& error() const { return error_; }
  // The reply so far: status, reason and headers once the final status
  // line's head is in (got_status), the body kept, complete when done.
  ExchangeResult& result() { return result_; }

 private:
  enum class Phase : std::uint8_t { status_line, header_lines, sized_body, body_to_close, chunk_size, chunk_data,
                                    chunk_end, trailer_lines };

  void take_line(std::string_view line);
  void take_status_line(std::string_view line);
  void take_header_line(std::string_view line);
  void end_of_head();
  void take_chunk_size(std::string_view line);
  // Appends to the body what its limit leaves room for; true while the
  // body may go on.
  bool keep(std::string_view bytes);
  void finish();
  void fail(const char* why);

  const ExchangeLimits& limits_;
  State state_ = State::reading;
  Phase phase_ = Phase::status_line;
  ExchangeResult result_;
  std::string error_;
  std::string line_;           // a line not yet ended
  std::size_t head_bytes_ = 0; // of every head and trailer so far
  std::size_t body_limit_ = 0;
  std::uint64_t remaining_ = 0;  // of the sized body or the current chunk
  bool any_byte_ = false;
};

}  // namespace deskmora
