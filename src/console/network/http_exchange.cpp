#include "console/network/http_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "console/concurrency/per_thread.h"
#include "console/concurrency/thread_pool.h"
#include "console/network/network_error.h"
#include "console/platform/system_error_text.h"
#include "console/version.h"
#include "lan_protocol/utf8.h"

namespace deskmora {

namespace {

// Short enough that a wait ends within about a tenth of a second of its
// time-out, long enough not to spin.
constexpr double POLL_STEP_SECONDS = 0.02;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A worker's multi handle, kept from one exchange to the next: making one
// costs a socket pair and its tables (about ten times an easy handle), and
// it holds no connection past its exchange (CURLOPT_FORBID_REUSE closes
// each). The easy handle is made for each exchange: libcurl before 8.1.0
// keeps in it a pointer to the last header of the previous transfer, which
// neither the next transfer nor curl_easy_reset clears although they free
// that header, and a reply whose first header line is folded (starts with a
// space) is unfolded into it.
struct ThreadMulti {
  std::unique_ptr<CURLM, MultiDeleter> multi;
};

// Takes the easy handle out of the thread's multi whatever way the exchange
// ends, so the next exchange finds it empty.
class Attached {
 public:
  Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    if (const CURLMcode added = curl_multi_add_handle(multi_, easy_); added != CURLM_OK) {
      throw TeacherNetworkError(std::string("curl_multi_add_handle: ") + curl_multi_strerror(added));
    }
  }
  ~Attached() { curl_multi_remove_handle(multi_, easy_); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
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

struct Transfer {
  const ExchangeLimits* limits = nullptr;
  double last_activity = 0.0;
  bool connected = false;
  long status = 0;
  bool headers_done = false;
  std::string reason;
  lan_protocol::HeaderList headers;
  std::string body;
  bool stopped_by_us = false;  // a limit or an unwanted body ended the transfer

  bool success() const { return status >= 200 && status <= 299; }
  void touch() { last_activity = monotonic_seconds(); }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* context) {
  auto& t = *static_cast<Transfer*>(context);
  const std::size_t length = size * count;
  t.touch();
  std::string_view line(data, length);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after 1xx interim ones, the final one): start afresh.
    t.headers.clear();
    t.headers_done = false;
    t.reason.clear();
    std::string_view rest = line.substr(line.find(' ') == std::string_view::npos ? line.size() : line.find(' '));
    rest = trim_ascii(rest);
    std::size_t digits = 0;
    long status = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
      status = status * 10 + (rest[digits] - '0');
      if (++digits > 3) break;
    }
    t.status = status;
    t.reason = readable_reason(trim_ascii(rest.substr(digits)));
    return length;
  }
  if (trim_ascii(line).empty()) {
    if (t.status >= 100 && t.status <= 199) return length;
    t.headers_done = true;
    if (!t.success() && t.limits->skip_error_body) {
      t.stopped_by_us = true;
      return 0;  // aborts the transfer: nothing more is read
    }
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    t.headers.emplace_back(std::string(trim_ascii(line.substr(0, colon))),
                           std::string(trim_ascii(line.substr(colon + 1))));
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* context) {
  auto& t = *static_cast<Transfer*>(context);
  const std::size_t length = size * count;
  t.touch();
  const std::size_t limit = t.success() ? t.limits->success_body : t.limits->error_body;
  if (t.body.empty()) {
    // The announced length at once (within the limit): a body grown by
    // doubling would hold up to twice a large picture while it comes.
    const std::string announced = lan_protocol::find_header(t.headers, "Content-Length");
    std::size_t expected = 0;
    for (const char c : announced) {
      if (c < '0' || c > '9' || expected > limit) break;
      expected = expected * 10 + static_cast<std::size_t>(c - '0');
    }
    t.body.reserve(std::min(expected, limit));
  }
  const std::size_t room = limit > t.body.size() ? limit - t.body.size() : 0;
  if (length > room) {
    t.body.append(data, room);
    t.stopped_by_us = true;
    return 0;
  }
  t.body.append(data, length);
  return length;
}

int on_connected(void* context, char*, char*, int, int) {
  auto& t = *static_cast<Transfer*>(context);
  t.connected = true;
  t.touch();
  return CURL_PREREQFUNC_OK;
}

// The system's text for curl's saved errno (Winsock's code on Windows), as
// UTF-8 whatever the code page.
std::string system_text(long code) { return system_error_text(static_cast<int>(code)); }

// A short readable description in place of curl's longer sentences.
std::string describe_failure(CURLcode code, CURL* easy) {
  long os_error = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out";
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      if (os_error != 0) return system_text(os_error);
      return code == CURLE_COULDNT_CONNECT ? "Connection failed" : "Connection broken";
    case CURLE_GOT_NOTHING:
      return "Remote end closed connection without response";
    case CURLE_PARTIAL_FILE:
      return "Connection closed before the reply was complete";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "Invalid HTTP response";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "Name or service not known";
    case CURLE_URL_MALFORMAT:
      return "Invalid address";
    case CURLE_OUT_OF_MEMORY:
      return "Out of memory";
    default:
      if (os_error != 0) return system_text(os_error);
      return curl_easy_strerror(code);
  }
}

// A refused option would send a request other than the one signed (or none
// at all), so it ends the exchange with the option's name and curl's reason.
template <class T>
void set_option(CURL* easy, CURLoption option, T value) {
  const CURLcode code = curl_easy_setopt(easy, option, value);
  if (code == CURLE_OK) return;
  const curl_easyoption* known = curl_easy_option_by_id(option);
  const std::string name = known != nullptr ? std::string("CURLOPT_") + known->name : std::to_string(option);
  throw TeacherNetworkError("curl_easy_setopt " + name + ": " + curl_easy_strerror(code));
}

}  // namespace

double exchange_deadline(double timeout, const ExchangeLimits& limits) {
  if (limits.deadline > 0.0) return limits.deadline;
  const std::size_t largest = std::max(limits.success_body, limits.error_body);
  return timeout + static_cast<double>(largest) / SLOWEST_RATE;
}

ExchangeResult perform_exchange(const AgentRequest& request, double timeout, const ExchangeLimits& limits) {
  ExchangeResult result;
  ThreadMulti& thread_multi = per_thread<ThreadMulti>();
  if (!thread_multi.multi) thread_multi.multi.reset(curl_multi_init());
  const std::unique_ptr<CURLM, MultiDeleter>& multi = thread_multi.multi;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy || !multi) {
    result.error = "Out of memory";
    return result;
  }
  CURL* e = easy.get();
  Transfer transfer;
  transfer.limits = &limits;

  // Every header is ours: curl's own Host and Accept are replaced, its
  // Expect is removed, and it adds Content-Length for the body itself.
  curl_slist* raw_list = nullptr;
  auto add = [&raw_list](const std::string& line) {
    curl_slist* grown = curl_slist_append(raw_list, line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    raw_list = grown;
  };
  std::unique_ptr<curl_slist, ListDeleter> list_owner;
  try {
    add("Host: " + request.host);
    for (const auto& [name, value] : request.headers) add(name + ": " + value);
    add("Accept-Encoding: identity");
    add("Connection: close");
    add(std::string("User-Agent: ") + USER_AGENT);
    add("Expect:");
  } catch (const std::bad_alloc&) {
    curl_slist_free_all(raw_list);
    result.error = "Out of memory";
    return result;
  }
  list_owner.reset(raw_list);

  const long timeout_ms = std::max(1L, static_cast<long>(timeout * 1000.0 + 0.5));
  set_option(e, CURLOPT_URL, request.url.c_str());
  set_option(e, CURLOPT_PROTOCOLS_STR, "http");
  set_option(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set_option(e, CURLOPT_PATH_AS_IS, 1L);
  set_option(e, CURLOPT_PROXY, "");
  set_option(e, CURLOPT_NOPROXY, "*");
  set_option(e, CURLOPT_FOLLOWLOCATION, 0L);
  set_option(e, CURLOPT_NOSIGNAL, 1L);
  set_option(e, CURLOPT_FORBID_REUSE, 1L);
  set_option(e, CURLOPT_FRESH_CONNECT, 1L);
  set_option(e, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  set_option(e, CURLOPT_HTTPHEADER, raw_list);
  set_option(e, CURLOPT_HEADERFUNCTION, &on_header);
  set_option(e, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  set_option(e, CURLOPT_WRITEFUNCTION, &on_body);
  set_option(e, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set_option(e, CURLOPT_PREREQFUNCTION, &on_connected);
  set_option(e, CURLOPT_PREREQDATA, static_cast<void*>(&transfer));
  if (request.method == "GET") {
    set_option(e, CURLOPT_HTTPGET, 1L);
  } else {
    set_option(e, CURLOPT_POST, 1L);
    set_option(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    set_option(e, CURLOPT_POSTFIELDS, request.body.data());
    if (request.method != "POST") set_option(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  std::optional<Attached> attached(std::in_place, multi.get(), e);
  const double started = monotonic_seconds();
  const double deadline = started + exchange_deadline(timeout, limits);
  transfer.last_activity = started;
  bool timed_out = false;
  bool cancelled = false;
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    if (running == 0) break;
    const double now = monotonic_seconds();
    // Until connected, curl's own connect time-out governs; the margin only
    // guards against it never firing.
    const double since = now - transfer.last_activity;
    if ((transfer.connected && since >= timeout) || (!transfer.connected && now - started >= timeout + 1.0) ||
        now >= deadline) {
      timed_out = true;
      break;
    }
    // A console that is closing does not wait for a slow transfer to end.
    if (ThreadPool::current_pool_stopping()) {
      cancelled = true;
      break;
    }
    const double wait = std::min(POLL_STEP_SECONDS, std::max(0.001, timeout - since));
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait * 1000.0) + 1, nullptr);
  }

  CURLcode code = CURLE_OK;
  if (!timed_out && !cancelled) {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == e) code = message->data.result;
    }
  }
  attached.reset();

  result.got_status = transfer.headers_done && transfer.status >= 200;
  result.status = transfer.status;
  result.reason = std::move(transfer.reason);
  result.headers = std::move(transfer.headers);
  result.body = std::move(transfer.body);
  if (timed_out) {
    result.error = "timed out";
  } else if (cancelled) {
    result.error = "cancelled";
  } else if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.stopped_by_us)) {
    result.complete = true;
  } else {
    result.error = describe_failure(code, e);
  }
  return result;
}

}  // namespace deskmora
