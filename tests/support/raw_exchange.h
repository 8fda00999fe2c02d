// One signed request sent as raw HTTP/1.1, for the tests that must send the
// very same request twice (a replayed nonce) or send it late: the agent
// client would sign it afresh each time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "console/network/agent_client.h"

namespace deskmora::testing {

// Sends `request` to address:port on a connection of its own and gives the
// reply's status line, "(refused)" when nobody listens there.
inline std::string raw_status_line(const AgentRequest& request, const std::string& address, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return "(refused)";
  }
  std::string wire = request.method + " " + request.target + " HTTP/1.1\r\nHost: " + request.host + "\r\n";
  for (const auto& [name, value] : request.headers) wire += name + ": " + value + "\r\n";
  wire += "Connection: close\r\n\r\n";
  ::send(fd, wire.data(), wire.size(), 0);
  std::string reply;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return reply.substr(0, reply.find("\r\n"));
}

}  // namespace deskmora::testing
