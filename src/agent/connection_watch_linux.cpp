#include "agent/connection_watch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace agent {

namespace {

bool same_end(const sockaddr_in& a, const std::string& address, int port) {
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text) == nullptr) return false;
  return ntohs(a.sin_port) == port && address == text;
}

}  // namespace

ConnectionWatch::ConnectionWatch(std::string remote_address, int remote_port, int local_port)
    : remote_address_(std::move(remote_address)), remote_port_(remote_port), local_port_(local_port) {}

int ConnectionWatch::find_socket() const {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int found = -1;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_in peer{}, local{};
    socklen_t peer_size = sizeof peer, local_size = sizeof local;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
        peer.sin_family != AF_INET || !same_end(peer, remote_address_, remote_port_)) {
      continue;
    }
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        ntohs(local.sin_port) != local_port_) {
      continue;
    }
    found = static_cast<int>(fd);
    break;
  }
  ::closedir(dir);
  return found;
}

bool ConnectionWatch::closed() {
  if (fd_ == -2) fd_ = find_socket();
  if (fd_ < 0) return false;
  char byte = 0;
  ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) return true;
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
  return false;
}

}  // namespace agent
