#include "console/network/http_exchange.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <new>
#include <optional>
#include <string_view>

#include "console/concurrency/thread_pool.h"
#include "console/network/http_reply_parser.h"
#include "console/network/network_error.h"
#include "console/platform/tcp_stream.h"
#include "console/version.h"

namespace deskmora {

namespace {

// Short enough that a closing console stops a wait within a few hundredths
// of a second, long enough not to spin.
constexpr double POLL_STEP_SECONDS = 0.02;
// The shortest wait: a time-out due within it is due now.
constexpr double SHORTEST_WAIT_SECONDS = 0.001;
// What one receive takes at most: a thumbnail in one or two.
constexpr std::size_t RECEIVE_CHUNK_BYTES = 65536;

struct Address {
  std::string host;
  int port = 80;
  std::string path;  // as in the request line
};

// http://host[:port][/path][?query], the scheme in any case; a fragment is
// not sent. Nothing else (user names, IPv6 literals, other schemes).
std::optional<Address> parse_url(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (url.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return std::nullopt;
  }
  url.remove_prefix(scheme.size());
  url = url.substr(0, url.find('#'));
  const std::size_t authority_end = std::min(url.find('/'), url.find('?'));
  const std::string_view authority = url.substr(0, authority_end);
  Address address;
  const std::string_view rest = authority_end == std::string_view::npos ? std::string_view() : url.substr(authority_end);
  address.path = rest.empty() ? "/" : (rest.front() == '?' ? "/" + std::string(rest) : std::string(rest));
  const std::size_t colon = authority.rfind(':');
  const std::string_view host = authority.substr(0, colon);
  if (host.empty() || host.find_first_of("@[] ") != std::string_view::npos) return std::nullopt;
  address.host = std::string(host);
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5) return std::nullopt;
    int value = 0;
    for (const char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    address.port = value;
  }
  for (const char c : address.path) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return std::nullopt;
  }
  return address;
}

// RFC 9110 section 5.6.2.
bool is_token(std::string_view text) {
  constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

void check_header_text(std::string_view name, std::string_view value) {
  if (!is_token(name)) throw TeacherNetworkError("HTTP request: the header name \"" + std::string(name) +
                                                 "\" is no token");
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    throw TeacherNetworkError("HTTP request: the header " + std::string(name) + " has a line break");
  }
}

// The bytes on the wire, in the order agents have always received them
// (and verify the signature of).
std::string request_bytes(const AgentRequest& request, const Address& address) {
  if (!is_token(request.method)) throw TeacherNetworkError("HTTP request: the method is no token");
  check_header_text("Host", request.host);
  const bool with_body = request.method != "GET";
  std::string bytes;
  std::size_t size = request.method.size() + address.path.size() + request.host.size() + 160 +
                     (with_body ? request.body.size() : 0);
  for (const auto& [name, value] : request.headers) size += name.size() + value.size() + 4;
  bytes.reserve(size);
  bytes.append(request.method).append(" ").append(address.path).append(" HTTP/1.1\r\nHost: ");
  bytes.append(request.host).append("\r\n");
  for (const auto& [name, value] : request.headers) {
    check_header_text(name, value);
    bytes.append(name).append(": ").append(value).append("\r\n");
  }
  bytes.append("Accept-Encoding: identity\r\nConnection: close\r\nUser-Agent: ").append(USER_AGENT).append("\r\n");
  if (with_body) bytes.append("Content-Length: ").append(std::to_string(request.body.size())).append("\r\n");
  bytes.append("\r\n");
  if (with_body) bytes.append(request.body);
  return bytes;
}

// The clock of one exchange: when the current wait began, the deadline,
// and what ends a wait early.
class Waits {
 public:
  Waits(double timeout, double deadline_seconds)
      : timeout_(timeout), started_(monotonic_seconds()), last_(started_), deadline_(started_ + deadline_seconds) {}

  void progressed() { last_ = monotonic_seconds(); }

  // "timed out" or "cancelled" when the exchange must end instead of
  // waiting; otherwise how long the next wait may take.
  std::optional<std::string> stop(double& wait) const {
    const double now = monotonic_seconds();
    const double left = std::min(timeout_ - (now - last_), deadline_ - now);
    if (left <= 0.0) return std::string("timed out");
    // A console that is closing does not wait for a slow transfer to end.
    if (ThreadPool::current_pool_stopping()) return std::string("cancelled");
    wait = std::max(SHORTEST_WAIT_SECONDS, std::min(POLL_STEP_SECONDS, left));
    return std::nullopt;
  }

 private:
  double timeout_;
  double started_;
  double last_;
  double deadline_;
};

// Connects and sends the whole request; the failure's text otherwise.
std::optional<std::string> connect_and_send(TcpStream& stream, const Address& address, std::string_view bytes,
                                            Waits& waits) {
  StreamStep step = stream.connect(address.host, address.port);
  double wait = 0.0;
  while (step.status == StreamStatus::waiting) {
    if (auto stopped = waits.stop(wait)) return stopped;
    step = stream.wait_connected(wait);
  }
  if (step.status == StreamStatus::failed) return step.error;
  waits.progressed();
  while (!bytes.empty()) {
    step = stream.send(bytes);
    if (step.status == StreamStatus::failed) return step.error;
    if (step.status == StreamStatus::done) {
      bytes.remove_prefix(step.bytes);
      waits.progressed();
      continue;
    }
    if (auto stopped = waits.stop(wait)) return stopped;
    stream.wait(true, wait);
  }
  return std::nullopt;
}

}  // namespace

double exchange_deadline(double timeout, const ExchangeLimits& limits) {
  if (limits.deadline > 0.0) return limits.deadline;
  const std::size_t largest = std::max(limits.success_body, limits.error_body);
  return timeout + static_cast<double>(largest) / SLOWEST_RATE;
}

namespace {

ExchangeResult exchange(const AgentRequest& request, double timeout, const ExchangeLimits& limits) {
  const std::optional<Address> address = parse_url(request.url);
  if (!address) {
    ExchangeResult result;
    result.error = "Invalid address";
    return result;
  }
  const std::string bytes = request_bytes(request, *address);

  HttpReplyParser parser(limits);
  Waits waits(timeout, exchange_deadline(timeout, limits));
  TcpStream stream;
  std::optional<std::string> failure = connect_and_send(stream, *address, bytes, waits);
  std::array<char, RECEIVE_CHUNK_BYTES> buffer;
  double wait = 0.0;
  while (!failure && parser.state() == HttpReplyParser::State::reading) {
    const StreamStep step = stream.receive(buffer.data(), buffer.size());
    if (step.status == StreamStatus::done) {
      parser.feed(std::string_view(buffer.data(), step.bytes));
      waits.progressed();
    } else if (step.status == StreamStatus::closed) {
      parser.end_of_stream();
    } else if (step.status == StreamStatus::failed) {
      failure = step.error;
    } else if (!(failure = waits.stop(wait))) {
      stream.wait(false, wait);
    }
  }
  stream.close();

  ExchangeResult result = std::move(parser.result());
  if (failure) {
    result.complete = false;
    result.error = std::move(*failure);
  } else if (parser.state() == HttpReplyParser::State::failed) {
    result.error = parser.error();
  }
  return result;
}

}  // namespace

ExchangeResult perform_exchange(const AgentRequest& request, double timeout, const ExchangeLimits& limits) {
  try {
    return exchange(request, timeout, limits);
  } catch (const std::bad_alloc&) {
    // A reply that can't be kept is a failed exchange like any other.
    ExchangeResult result;
    result.error = "Out of memory";
    return result;
  }
}

}  // namespace deskmora
