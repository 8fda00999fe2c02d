// Tells a held request whether its client has hung up. cpp-httplib doesn't
// hand a handler its socket, so the connection is found by its two ends:
// on Linux among the process's descriptors (/proc/self/fd), on Windows in
// the system's TCP table (connection_watch_windows.cpp).
#pragma once

#include <string>

namespace agent {

class ConnectionWatch {
 public:
  // The TCP connection from remote_address:remote_port to our local_port.
  ConnectionWatch(std::string remote_address, int remote_port, int local_port);

  // True once the peer has closed its side (or the socket is gone). A
  // connection that can't be found counts as open: never withdraw a request
  // only because the lookup failed.
  bool closed();

 private:
  // Linux: the descriptor; Windows: the connection's TCP state. -1: not found.
  int find_socket() const;

  std::string remote_address_;
  int remote_port_;
  int local_port_;
  int fd_ = -2;  // -2: not looked up yet; -1: not found; else what find_socket() found
};

}  // namespace agent
