// What the agent reads of the computer and process it runs in.
#pragma once

#include <string>

namespace agent {

// The computer's own name (the host name; on Windows the NetBIOS name the
// lab knows it by), UTF-8; "student-pc" when the system gives none.
std::string host_name();

// This process's id, for the ready file of the tests.
long long process_id();

}  // namespace agent
