// The floor of the protocol for a still room: what any client watching it
// must do, and no more, on one thread with plain blocking sockets. Every 2 s
// a new TCP connection per computer, one signed screen request on it and the
// reply read to its end and checked (status 200, a JPEG of the announced
// length); every 4 s one discovery round whose signed replies are read and
// verified. Prints the CPU it used over the steady seconds, to set beside the
// console's under the same room (bench/monitoring_load.sh runs it with
// LOAD_FLOOR=1, inside the private namespace, against the same simulator).
//   bench_protocol_floor READY_JSON KEY_HASH SECONDS WARMUP
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/app/classroom/thumbnail_cycle.h"
#include "console/model/device_record.h"
#include "console/network/agent_client.h"
#include "console/network/discovery.h"
#include "console/version.h"
#include "lan_protocol/http_auth.h"
#include "lan_protocol/json_reader.h"
#include "tools/agent_sim/launcher/sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double SCREEN_CYCLE_SECONDS = 2.0;
constexpr double DISCOVERY_CYCLE_SECONDS = 4.0;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Room {
  std::vector<deskmora::DeviceRecord> computers;
  int discovery_port = 0;
};

Room read_room(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::optional<lan_protocol::Object> ready = lan_protocol::read_json_object(text.str());
  if (!ready) throw std::runtime_error("cannot read " + path);
  Room room;
  room.discovery_port = static_cast<int>(ready->find("discovery_port")->as_integer().to_int64().value_or(0));
  const int control_port = static_cast<int>(ready->find("control_port")->as_integer().to_int64().value_or(0));
  for (const lan_protocol::Value& agent : ready->find("agents")->as_array()) {
    deskmora::DeviceRecord record;
    record.address = agent.as_object().find("address")->as_string();
    record.port = control_port;
    record.computer_name = record.address;
    room.computers.push_back(std::move(record));
  }
  return room;
}

// One exchange as an agent expects it: connect, send the signed request,
// read until the agent closes. True for a whole JPEG reply.
bool fetch_picture(const deskmora::DeviceRecord& computer, const std::string& key_hash, std::string& reply) {
  const std::string target = "/api/screen?width=" + std::to_string(deskmora::THUMBNAIL_WIDTH) +
                             "&quality=" + std::to_string(deskmora::THUMBNAIL_QUALITY) + "&monitor=0";
  const deskmora::AgentRequest request = deskmora::_build_request(computer, "GET", target, "", key_hash);
  std::string head = "GET " + request.target + " HTTP/1.1\r\nHost: " + request.host + "\r\n";
  for (const auto& [name, value] : request.headers) head += name + ": " + value + "\r\n";
  head += std::string("Connection: close\r\nUser-Agent: ") + deskmora::USER_AGENT + "\r\n\r\n";

  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(computer.port));
  bool whole = false;
  if (::inet_pton(AF_INET, computer.address.c_str(), &address.sin_addr) == 1 &&
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
    reply.clear();
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t end = reply.find("\r\n\r\n");
    if (end != std::string::npos && reply.rfind("HTTP/1.1 200", 0) == 0) {
      lan_protocol::HeaderList headers;
      for (std::size_t at = reply.find("\r\n") + 2; at < end;) {
        const std::size_t line_end = reply.find("\r\n", at);
        const std::size_t colon = reply.find(':', at);
        if (colon != std::string::npos && colon < line_end) {
          std::size_t value = colon + 1;
          while (value < line_end && reply[value] == ' ') ++value;
          headers.emplace_back(reply.substr(at, colon - at), reply.substr(value, line_end - value));
        }
        at = line_end + 2;
      }
      const std::size_t body = reply.size() - end - 4;
      whole = lan_protocol::find_header(headers, "Content-Type").find("image/jpeg") != std::string::npos &&
              lan_protocol::find_header(headers, "Content-Length") == std::to_string(body) && body > 0 &&
              static_cast<unsigned char>(reply[end + 4]) == 0xFF;
    }
  }
  ::close(fd);
  return whole;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_protocol_floor READY_JSON KEY_HASH SECONDS WARMUP\n");
    return 2;
  }
  // The discovery round goes to the broadcast address: only where nothing
  // but loopback exists.
  if (!agent_sim::inside_private_namespace()) {
    std::fprintf(stderr, "bench_protocol_floor: runs only inside scripts/netns-run\n");
    return 2;
  }
  try {
    const Room room = read_room(argv[1]);
    const std::string key_hash = argv[2];
    const double seconds = std::atof(argv[3]);
    const double warmup = std::atof(argv[4]);
    const Clock::time_point start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    double next_screens = 0.0;
    double next_discovery = 0.0;
    double cpu_at_warmup = -1.0;
    double wall_at_warmup = 0.0;
    long pictures = 0, pictures_failed = 0, rounds = 0, replies = 0;
    std::string reply;
    while (elapsed() < warmup + seconds) {
      if (cpu_at_warmup < 0.0 && elapsed() >= warmup) {
        cpu_at_warmup = cpu_seconds();
        wall_at_warmup = elapsed();
        pictures = pictures_failed = rounds = replies = 0;
      }
      const double now = elapsed();
      if (now >= next_discovery) {
        next_discovery += DISCOVERY_CYCLE_SECONDS;
        // Listens for its whole time-out, as the console's round does.
        replies += static_cast<long>(deskmora::discover_devices(key_hash, room.discovery_port).size());
        ++rounds;
      } else if (now >= next_screens) {
        next_screens += SCREEN_CYCLE_SECONDS;
        for (const deskmora::DeviceRecord& computer : room.computers) {
          (fetch_picture(computer, key_hash, reply) ? pictures : pictures_failed) += 1;
        }
      } else {
        const double wake = std::min(next_discovery, next_screens);
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wake - now, 0.5)));
      }
    }
    const double cpu = cpu_seconds() - cpu_at_warmup;
    const double wall = elapsed() - wall_at_warmup;
    std::printf("[protocol floor] %zu computers: %ld pictures checked (%ld failed), %ld discovery rounds, "
                "%.1f verified replies a round\n",
                room.computers.size(), pictures, pictures_failed, rounds,
                rounds > 0 ? static_cast<double>(replies) / static_cast<double>(rounds) : 0.0);
    std::printf("[protocol floor] CPU over %.1f s: %.2f %% of one core\n", wall, cpu / wall * 100.0);
    return pictures_failed == 0 && pictures > 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_protocol_floor: %s\n", error.what());
    return 1;
  }
}
