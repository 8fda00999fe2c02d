// bench_live_view_session: live views in the running console, inside
// scripts/netns-run under Xvfb.
//  1. Frames shown per second for each quality preset, against a simulated
//     agent, beside the pace the answers allow: one frame per (pause + round
//     trip), the round trip measured here.
//  2. Input: the time from a key event reaching the UI thread's queue to the
//     first byte of its request at the agent, p50 and p99, while the main
//     window monitors 40 simulated computers (discovery, thumbnails) and the
//     live view refreshes its picture. The agent of this view is a recorder
//     in this program, which notes when each request's first byte arrives.
//   bench_live_view_session [--seconds S] [--count N]
// (scripts/bench-smoke passes Google Benchmark flags to every bench program:
// any --benchmark_* argument makes this a short run of a small classroom.)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <tcl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_console.h"
#include "console/app/live_view/live_views.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)))];
}

void serve_for(double seconds, const std::function<void()>& each_turn = {}) {
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (each_turn) each_turn();
  }
}

std::string screen_jpeg() {
  const int w = 1600, h = 900;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      p[0] = static_cast<unsigned char>(40 + y * 100 / h);
      p[1] = static_cast<unsigned char>(((x / 6 + y / 12) % 7) == 0 ? 30 : 200);
      p[2] = static_cast<unsigned char>(120 + x * 100 / w);
    }
  }
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 65, 0);
  std::string bytes(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

// A stand-in agent that answers every request at once and notes when the
// first byte of each remote event request arrived.
class Recorder {
 public:
  Recorder(const std::string& address, int port) : jpeg_(screen_jpeg()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 64) != 0) {
      throw std::runtime_error("recorder: cannot listen on " + address);
    }
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~Recorder() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (std::thread& t : exchanges_) t.join();
  }
  std::vector<Clock::time_point> event_arrivals() {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      exchanges_.emplace_back([this, client] { exchange(client); });
    }
  }
  void exchange(int client) {
    std::string request;
    char buffer[8192];
    Clock::time_point first{};
    std::size_t header_end = std::string::npos;
    std::size_t wanted = 0;
    while (true) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      if (request.empty()) first = Clock::now();
      request.append(buffer, static_cast<std::size_t>(n));
      if (header_end == std::string::npos && (header_end = request.find("\r\n\r\n")) != std::string::npos) {
        const auto at = request.find("Content-Length: ");
        const std::size_t body = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
        wanted = header_end + 4 + body;
      }
      if (header_end != std::string::npos && request.size() >= wanted) break;
    }
    std::string body, type = "application/json";
    if (request.rfind("GET /api/screen", 0) == 0) {
      body = jpeg_;
      type = "image/jpeg";
    } else if (request.rfind("POST /api/remote/request", 0) == 0) {
      body = R"({"ok":true,"session_token":"bench-token"})";
    } else {
      if (request.rfind("POST /api/remote/event", 0) == 0) {
        std::lock_guard lock(mutex_);
        arrivals_.push_back(first);
      }
      body = R"({"ok":true})";
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < reply.size()) {
      const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(client);
  }

  std::string jpeg_;
  int fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::thread> exchanges_;
  std::vector<Clock::time_point> arrivals_;
};

deskmora::DeviceRecord record_of(const lan_protocol::Object& agent) {
  const auto* address = agent.find("address");
  return deskmora::DeviceRecord::from_payload(address->as_string(), agent, deskmora::monotonic_seconds());
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10;
  int count = 40;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
    if (a == "--count" && i + 1 < argc) count = std::atoi(argv[++i]);
    if (a.rfind("--benchmark_", 0) == 0) {
      seconds = 0.5;
      count = 5;
    }
  }
  if (const std::string why = bench::cannot_run("bench_live_view_session"); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }
  bench::BenchConsole console({"bench live view classroom key", count, "127.0.70.1", 47971, 4 * seconds + 120},
                              argv[0]);
  deskmora::ConsoleContext& context = console.window().context();
  deskmora::LiveViews views(context, console.window().commands());
  const auto* agents = console.sim().ready().find("agents");
  const deskmora::DeviceRecord agent = record_of(agents->as_array().front().as_object());

  // --- 1. Frames per second per preset.
  std::printf("frames shown per second, window 1600 x 960, one view of %s (%d computers monitored meanwhile)\n",
              agent.computer_name.c_str(), count);
  std::printf("  %6s %8s %8s %9s %14s %14s   %s\n", "width", "quality", "frames", "per s", "round trip ms",
              "1/(pause+rt)", "preset");
  views.open(agent);
  deskmora::LiveView& view = *views.newest();
  console.interp().call({"wm", "geometry", view.window().path(), "1600x960"});
  serve_for(1.0);
  for (const deskmora::QualityPreset& preset : deskmora::QUALITY_PRESETS) {
    view.quality_var.set(preset.choice);
    serve_for(1.0);  // the choice is in from the next request on
    bool was_loading = view.loading();
    Clock::time_point sent = Clock::now();
    std::vector<double> trips;
    serve_for(seconds, [&] {
      const bool loading = view.loading();
      if (loading && !was_loading) sent = Clock::now();
      if (!loading && was_loading) trips.push_back(ms(Clock::now() - sent));
      was_loading = loading;
    });
    double trip = 0;
    for (double t : trips) trip += t;
    trip = trips.empty() ? 0 : trip / static_cast<double>(trips.size());
    std::printf("  %6d %8d %8zu %9.2f %14.1f %14.2f   %s (pause %d ms)\n",
                deskmora::requested_width(std::stoi(view.window().winfo("width")), preset), preset.quality,
                trips.size(), static_cast<double>(trips.size()) / seconds, trip, 1000.0 / (preset.delay_ms + trip),
                preset.choice, preset.delay_ms);
  }
  view.close();

  // --- 2. Input latency while the main window monitors the classroom.
  Recorder recorder("127.0.70.250", 47972);
  deskmora::DeviceRecord stand_in = agent;
  stand_in.address = "127.0.70.250";
  stand_in.port = 47972;
  views.open(stand_in);
  deskmora::LiveView& controlled = *views.newest();
  controlled.request_control();
  serve_for(1.5);
  if (controlled.remote_token().empty()) {
    std::fprintf(stderr, "bench_live_view_session: the stand-in agent gave no session\n");
    return 1;
  }
  console.interp().call({"focus", "-force", controlled.image_label().path()});
  std::size_t cards = console.window().grid().cards().size();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> gap_ms(15, 40);
  std::vector<Clock::time_point> queued;
  auto next = Clock::now();
  const std::string label = controlled.image_label().path();
  serve_for(2 * seconds, [&] {
    if (Clock::now() < next) return;
    // The event waits behind whatever the UI thread has queued, as one from
    // the X server would; each key press is one request (typed text).
    queued.push_back(Clock::now());
    console.interp().call({"event", "generate", label, "<KeyPress-a>", "-when", "tail"});
    console.interp().call({"event", "generate", label, "<KeyRelease-a>", "-when", "tail"});
    next = Clock::now() + std::chrono::milliseconds(gap_ms(random));
  });
  serve_for(1.0);
  cards = std::max(cards, console.window().grid().cards().size());
  const std::vector<Clock::time_point> arrived = recorder.event_arrivals();
  std::vector<double> latency;
  for (std::size_t i = 0; i < std::min(queued.size(), arrived.size()); ++i) latency.push_back(ms(arrived[i] - queued[i]));
  std::printf("input, %zu key presses over %.0f s with %zu cards monitored and the picture refreshing:\n",
              queued.size(), 2 * seconds, cards);
  std::printf("  requests received %zu; UI queue to first byte at the agent: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              arrived.size(), percentile(latency, 0.5), percentile(latency, 0.99),
              latency.empty() ? 0 : *std::max_element(latency.begin(), latency.end()));
  std::printf("goal (p99 <= 5 ms): %s\n", !latency.empty() && percentile(latency, 0.99) <= 5.0 ? "met" : "NOT met");
  views.close_all();
  return arrived.size() == queued.size() ? 0 : 1;
}
