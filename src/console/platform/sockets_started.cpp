#include "console/platform/sockets_started.h"

#ifdef _WIN32
#include <mutex>

#include "console/platform/windows_headers.h"
#include <winsock2.h>
#endif

namespace deskmora {

void ensure_sockets_started() {
#ifdef _WIN32
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
#endif
}

}  // namespace deskmora
