#include "agent/session_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "agent/peer_user.h"
#include "agent/session_channel.h"

namespace agent {

namespace {

std::runtime_error failure(const std::string& call) { return std::runtime_error(call + ": " + std::strerror(errno)); }

}  // namespace

SessionListener::SessionListener(std::string path, uid_t least_uid, SessionDesktop& desktop)
    : path_(std::move(path)), least_uid_(least_uid), desktop_(desktop) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("the socket path is too long: " + path_);
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  if (!folder.empty() && !std::filesystem::exists(folder)) {
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
  }
  ::unlink(path_.c_str());
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw failure("socket");
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const std::runtime_error e = failure("bind " + path_);
    ::close(fd_);
    throw e;
  }
  // Every user may knock; the peer check below decides.
  if (::chmod(path_.c_str(), 0666) != 0 || ::listen(fd_, 8) != 0) {
    const std::runtime_error e = failure("listen " + path_);
    ::close(fd_);
    throw e;
  }
}

SessionListener::~SessionListener() {
  stop();
  ::close(fd_);
  ::unlink(path_.c_str());
}

void SessionListener::start() { thread_ = std::thread([this] { accept_loop(); }); }

void SessionListener::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void SessionListener::accept_loop() {
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    std::optional<PeerCredentials> who = peer_credentials(peer);
    if (!who || who->uid < least_uid_) {
      std::fprintf(stderr, "deskmora-agent: refused a session helper of uid %ld (students have uid %ld or more)\n",
                   who ? static_cast<long>(who->uid) : -1L, static_cast<long>(least_uid_));
      ::close(peer);
      continue;
    }
    const std::string name = user_full_name(who->uid).value_or(std::to_string(who->uid));
    if (!desktop_.attach(socket_channel(peer), name)) {
      std::fprintf(stderr, "deskmora-agent: refused a second session helper (uid %ld, pid %ld)\n",
                   static_cast<long>(who->uid), static_cast<long>(who->pid));
    } else {
      std::fprintf(stderr, "deskmora-agent: the session helper of uid %ld (pid %ld) connected\n",
                   static_cast<long>(who->uid), static_cast<long>(who->pid));
    }
  }
}

}  // namespace agent
