#include "tools/agent_sim/load_agents.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace agent_sim {

namespace {

constexpr int FLOOD_FIRST_PORT = 20000;
constexpr int TRICKLE_FIRST_PORT = 30000;
constexpr std::size_t TRICKLE_BODY_BYTES = 1048576;

Classroom build_extra(const SimOptions& options, const std::atomic<bool>& stopping, int count,
                      const std::string& address, int first_port, const char* prefix) {
  Classroom agents;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%04d", prefix, i + 1);
    char id[48];
    std::snprintf(id, sizeof id, "SIM-%s-%04d", prefix, i + 1);
    SimState state;
    state.logged_in = false;
    agents.push_back(std::make_unique<SimulatedComputer>(
        options.count + 1 + i, simulated_identity(options, id, name, address, first_port + i), 1, std::move(state),
        options, stopping));
  }
  return agents;
}

int listen_on(const std::string& address, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("trickle: socket");
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    throw std::runtime_error("trickle: cannot listen on " + address + ":" + std::to_string(port));
  }
  return fd;
}

}  // namespace

Classroom build_flood(const SimOptions& options, const std::atomic<bool>& stopping) {
  return build_extra(options, stopping, options.flood, options.flood_address, FLOOD_FIRST_PORT, "FLOOD");
}

Classroom build_trickle(const SimOptions& options, const std::atomic<bool>& stopping) {
  return build_extra(options, stopping, options.trickle, options.trickle_address, TRICKLE_FIRST_PORT, "TRICKLE");
}

std::string padded_jpeg(std::string jpeg, std::size_t size) {
  if (jpeg.size() >= size || jpeg.size() < 2) return jpeg;
  std::string padding;
  std::size_t missing = size - jpeg.size();
  while (missing > 0) {
    // A segment is its marker (2 bytes), its length (2 bytes, counting
    // itself) and up to 65533 bytes; the last takes what is left, at least 4.
    std::size_t segment = std::min<std::size_t>(missing, 65537);
    if (missing - segment > 0 && missing - segment < 4) segment -= 4;
    if (segment < 4) segment = 4;
    const std::size_t length = segment - 2;
    padding += '\xff';
    padding += '\xef';
    padding += static_cast<char>((length >> 8) & 0xff);
    padding += static_cast<char>(length & 0xff);
    padding.append(segment - 4, '\0');
    missing -= segment;
  }
  jpeg.insert(2, padding);
  return jpeg;
}

TrickleServer::TrickleServer(const Classroom& agents, double interval)
    : interval_(interval) {
  for (const auto& agent : agents) listeners_.push_back(listen_on(agent->address(), agent->control_port()));
}

TrickleServer::~TrickleServer() {
  stop();
  for (const int fd : listeners_) ::close(fd);
}

void TrickleServer::start() {
  if (!listeners_.empty()) thread_ = std::thread([this] { run(); });
}

void TrickleServer::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void TrickleServer::run() {
  struct Connection {
    int fd;
    std::string request;
    bool answering = false;
    std::size_t sent = 0;
    double next_at = 0;
  };
  std::vector<Connection> connections;
  while (!stopping_) {
    std::vector<pollfd> polled;
    for (const int fd : listeners_) polled.push_back({fd, POLLIN, 0});
    for (const Connection& c : connections) polled.push_back({c.fd, static_cast<short>(c.answering ? 0 : POLLIN), 0});
    ::poll(polled.data(), polled.size(), 100);
    const double now = steady_seconds();
    const std::size_t polled_connections = connections.size();
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      if ((polled[i].revents & POLLIN) == 0) continue;
      const int fd = ::accept4(listeners_[i], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) connections.push_back({fd, {}, false, 0, 0});
    }
    // `seen` counts the connections that were polled, erased ones too.
    for (std::size_t i = 0, seen = 0; i < connections.size(); ++seen) {
      Connection& c = connections[i];
      bool done = false;
      const short revents = seen < polled_connections ? polled[listeners_.size() + seen].revents : 0;
      if ((revents & (POLLHUP | POLLERR)) != 0) done = true;
      if (!done && !c.answering && (revents & POLLIN) != 0) {
        char buffer[4096];
        const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
          done = true;
        } else {
          c.request.append(buffer, static_cast<std::size_t>(got));
          if (c.request.find("\r\n\r\n") != std::string::npos) {
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                     std::to_string(TRICKLE_BODY_BYTES) + "\r\n\r\n";
            done = ::send(c.fd, head.data(), head.size(), MSG_NOSIGNAL) <= 0;
            c.answering = true;
            c.next_at = now + interval_;
          } else if (c.request.size() > 65536) {
            done = true;
          }
        }
      }
      if (!done && c.answering && now >= c.next_at) {
        // A zero byte: whatever it is, the picture never completes in time.
        done = ::send(c.fd, "\xff", 1, MSG_NOSIGNAL) <= 0 || ++c.sent >= TRICKLE_BODY_BYTES;
        c.next_at = now + interval_;
      }
      if (done) {
        ::close(c.fd);
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  for (const Connection& c : connections) ::close(c.fd);
}

}  // namespace agent_sim
