// Discovery and screen fetching against deskmora-agent-sim on loopback.
//   bench_discovery --benchmark_filter=Round     one round, 250 agents
//   bench_discovery --benchmark_filter=Screen    40 agents, 10 pool threads
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <unistd.h>

#include "console/concurrency/thread_pool.h"
#include "console/network/agent_client.h"
#include "console/network/discovery.h"
#include "lan_protocol/crypto.h"
#include "tools/agent_sim/launcher/sim_process.h"

namespace {

const char* const KEY = "benchmark classroom";

std::string key_hash() { return lan_protocol::hex_lower(lan_protocol::sha256(KEY)); }

std::unique_ptr<agent_sim::SimProcess> start_classroom(int count, const char* base, int discovery_port) {
  return std::make_unique<agent_sim::SimProcess>(std::vector<std::string>{
      "--key", KEY, "--count", std::to_string(count), "--base-address", base, "--discovery-port",
      std::to_string(discovery_port), "--control-port", std::to_string(discovery_port + 1)}, 600);
}

double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the simulator process has used, from /proc/PID/stat.
double child_cpu_seconds(long long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stod(f);
    if (i == 15) stime = std::stod(f);
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long long sim_pid(const agent_sim::SimProcess& sim) {
  return sim.ready().find("pid")->as_integer().to_int64().value_or(0);
}

void BM_DiscoveryRound250(benchmark::State& state) {
  auto sim = start_classroom(250, "127.0.40.1", 47961);
  const std::string hash = key_hash();
  double replies = 0;
  double fewest = 250;
  for (auto _ : state) {
    auto records = deskmora::discover_devices(hash, 47961, deskmora::DEFAULT_DISCOVERY_TIMEOUT, "127.255.255.255");
    replies += static_cast<double>(records.size());
    fewest = std::min(fewest, static_cast<double>(records.size()));
  }
  state.counters["replies"] = benchmark::Counter(replies, benchmark::Counter::kAvgIterations);
  state.counters["fewest"] = fewest;
}
BENCHMARK(BM_DiscoveryRound250)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenFetch40Agents10Threads(benchmark::State& state) {
  auto sim = start_classroom(40, "127.0.41.1", 47963);
  const std::string hash = key_hash();
  auto records = deskmora::discover_devices(hash, 47963, deskmora::DEFAULT_DISCOVERY_TIMEOUT, "127.255.255.255");
  if (records.size() != 40) {
    state.SkipWithError("not every simulated agent was discovered");
    return;
  }
  deskmora::ThreadPool pool(10, "Bench");
  const int per_round = static_cast<int>(state.range(0));
  std::atomic<long> failures{0};
  long fetches = 0;
  double cpu_start = process_cpu_seconds(), sim_cpu_start = child_cpu_seconds(sim_pid(*sim));
  for (auto _ : state) {
    std::mutex lock;
    std::condition_variable done;
    int left = per_round;
    for (int i = 0; i < per_round; ++i) {
      const deskmora::DeviceRecord& device = records[static_cast<std::size_t>(i) % records.size()];
      pool.submit(
          [&device, &hash, &failures] {
            try {
              benchmark::DoNotOptimize(deskmora::fetch_screen(device, hash, 640, 50));
            } catch (const std::exception&) {
              ++failures;
            }
          },
          [&] {
            std::lock_guard<std::mutex> hold(lock);
            if (--left == 0) done.notify_one();
          });
    }
    std::unique_lock<std::mutex> hold(lock);
    done.wait(hold, [&] { return left == 0; });
    fetches += per_round;
  }
  double cpu = process_cpu_seconds() - cpu_start, sim_cpu = child_cpu_seconds(sim_pid(*sim)) - sim_cpu_start;
  state.SetItemsProcessed(fetches);
  state.counters["console_cpu_us_per_fetch"] = cpu / static_cast<double>(fetches) * 1e6;
  state.counters["sim_cpu_us_per_fetch"] = sim_cpu / static_cast<double>(fetches) * 1e6;
  state.counters["failures"] = static_cast<double>(failures.load());
}
BENCHMARK(BM_ScreenFetch40Agents10Threads)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
