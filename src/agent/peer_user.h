// Who is at the other end of a local socket (SO_PEERCRED) and the name the
// console shows for a user: what the system service will learn of the
// session helper that connects to it, whose user is the student.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace agent {

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The credentials the kernel recorded for the peer of the connected Unix
// socket `fd` (they can't be forged by the peer); nothing when `fd` isn't
// one.
std::optional<PeerCredentials> peer_credentials(int fd);

// The user's full name from the password database's GECOS field (up to its
// first comma), else the login name; nothing for a user the system doesn't
// know.
std::optional<std::string> user_full_name(uid_t uid);

}  // namespace agent
