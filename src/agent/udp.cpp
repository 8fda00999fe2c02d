#include "agent/udp.h"

#include <charconv>
#include <stdexcept>

namespace agent {

namespace {

// Room for a burst of requests, and for replies to 250 agents' requests.
constexpr int SOCKET_BUFFER_BYTES = 1 << 20;
constexpr std::size_t MOST_DATAGRAM_BYTES = 65535;

}  // namespace

bool is_loopback(const std::string& address) {
  // Four decimal parts of 0..255 without leading zeros, the first 127:
  // what inet_pton accepts as a dotted quad, without asking the platform.
  int parts = 0, first = -1;
  const char* p = address.data();
  const char* const end = p + address.size();
  while (p < end && parts < 4) {
    unsigned value = 0;
    auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc() || next == p || next - p > 3 || value > 255 || (next - p > 1 && *p == '0')) return false;
    if (parts == 0) first = static_cast<int>(value);
    ++parts;
    p = next;
    if (parts < 4) {
      if (p == end || *p != '.') return false;
      ++p;
    }
  }
  return parts == 4 && p == end && first == 127;
}

Udp::Udp(const std::string& address, int port) {
  try {
    socket_.set_receive_buffer(SOCKET_BUFFER_BYTES);
    socket_.bind(address, port);
  } catch (const deskmora::SocketError& e) {
    throw std::runtime_error("bind " + address + ":" + std::to_string(port) + ": " + e.what());
  }
}

int Udp::port() const { return socket_.local_port(); }

void Udp::send_to(const std::string& bytes, const std::string& address, int port) const {
  std::lock_guard<std::mutex> hold(lock_);
  try {
    socket_.send_to(bytes, address, port);
  } catch (const deskmora::SocketError&) {
  }
}

std::optional<Udp::Received> Udp::receive(int timeout_ms) const {
  std::lock_guard<std::mutex> hold(lock_);
  try {
    if (timeout_ms != timeout_ms_) {
      socket_.set_timeouts(timeout_ms / 1000.0);
      timeout_ms_ = timeout_ms;
    }
    std::optional<deskmora::Datagram> d = socket_.receive(MOST_DATAGRAM_BYTES);
    if (!d || d->truncated()) return std::nullopt;
    return Received{std::move(d->bytes), std::move(d->address), d->port};
  } catch (const deskmora::SocketError&) {
    return std::nullopt;
  }
}

}  // namespace agent
