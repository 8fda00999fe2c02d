#include "agent/this_computer.h"

#include <unistd.h>

namespace agent {

std::string host_name() {
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? std::string(name) : std::string("student-pc");
}

long long process_id() { return static_cast<long long>(::getpid()); }

}  // namespace agent
