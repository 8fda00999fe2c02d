// One HTTP/1.1 exchange on a connection of its own (agents answer one
// request per connection), over a non-blocking socket so that the time-out
// bounds the connection set-up and each wait for data. A peer that sends a
// byte just before each wait runs out would hold the exchange for ever, so
// it also has an overall deadline: the time-out plus the time the largest
// body it keeps takes at SLOWEST_RATE.
#pragma once

#include <cstddef>
#include <string>

#include "console/network/agent_client.h"
#include "lan_protocol/http_auth.h"

namespace deskmora {

// The slowest transfer an exchange waits for, in bytes a second (2 Mbit/s,
// a poor classroom Wi-Fi shared by a room): an 8 MiB picture may take 32 s.
inline constexpr double SLOWEST_RATE = 262144.0;

struct ExchangeLimits {
  std::size_t success_body = 0;  // bytes of a 2xx body to keep; the rest is not read
  std::size_t error_body = 0;    // bytes of another status's body to keep
  bool skip_error_body = false;  // stop at the headers of a non-2xx reply
  // Seconds the whole exchange may take; 0 for exchange_deadline's figure.
  double deadline = 0.0;
};

// The overall deadline of an exchange with this per-wait `timeout` and these
// limits: the time-out plus the larger body limit at SLOWEST_RATE (34.5 s
// for a screen picture: 2.5 s and 8 MiB).
double exchange_deadline(double timeout, const ExchangeLimits& limits);

struct ExchangeResult {
  bool complete = false;   // the exchange ended as planned (also when a limit stopped it)
  std::string error;       // short description when not complete
  bool got_status = false; // a final status line and its headers arrived
  long status = 0;
  std::string reason;      // reason phrase of the status line, trimmed
  lan_protocol::HeaderList headers;  // of the final response
  std::string body;        // at most the limit for its status
};

// Sends the request as it was signed, in one write: the request line with
// the URL's path, Host, the request's headers in their order,
// Accept-Encoding: identity, Connection: close, User-Agent, and for any
// method but GET Content-Length and the body. Never throws for network
// faults: they come back in `error` ("timed out" for a wait or the deadline
// that ran out, "cancelled" when the worker pool running it shuts down,
// "Invalid address" for a URL that is not http://host:port/..., otherwise
// the system's text or one of the reply's own). Throws TeacherNetworkError
// naming what is wrong for a request that can't be sent as signed (a
// method that is no HTTP token, a line break in a header).
ExchangeResult perform_exchange(const AgentRequest& request, double timeout, const ExchangeLimits& limits);

}  // namespace deskmora
