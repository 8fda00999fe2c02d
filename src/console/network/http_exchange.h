// One HTTP/1.1 exchange over libcurl's multi interface, so that the time-out
// bounds the connection set-up and each wait for data rather than the whole
// exchange (easy-mode curl only offers the latter, or averages over seconds).
#pragma once

#include <cstddef>
#include <string>

#include "console/network/agent_client.h"
#include "lan_protocol/http_auth.h"

namespace deskmora {

struct ExchangeLimits {
  std::size_t success_body = 0;  // bytes of a 2xx body to keep; the rest is not read
  std::size_t error_body = 0;    // bytes of another status's body to keep
  bool skip_error_body = false;  // stop at the headers of a non-2xx reply
};

struct ExchangeResult {
  bool complete = false;   // the exchange ended as planned (also when a limit stopped it)
  std::string error;       // short description when not complete
  bool got_status = false; // a final status line and its headers arrived
  long status = 0;
  std::string reason;      // reason phrase of the status line, trimmed
  lan_protocol::HeaderList headers;  // of the final response
  std::string body;        // at most the limit for its status
};

// Never throws for network faults: they come back in `error`. Throws
// TeacherNetworkError naming the call when curl refuses an option or the
// transfer (a request that can't be sent as signed). A CurlGlobal must exist.
ExchangeResult perform_exchange(const AgentRequest& request, double timeout, const ExchangeLimits& limits);

}  // namespace deskmora
