#include "agent/connection_watch.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

namespace agent {

namespace {

// The state of the IPv4 connection remote -> local_port in the system's TCP
// table; -1 when it isn't there (or the table can't be read).
int connection_state(const std::string& remote_address, int remote_port, int local_port) {
  in_addr remote{};
  if (inet_pton(AF_INET, remote_address.c_str(), &remote) != 1) return -1;
  ULONG size = 0;
  std::vector<unsigned char> buffer;
  DWORD status = ERROR_INSUFFICIENT_BUFFER;
  // The table can grow between the two calls: a few tries.
  for (int attempt = 0; attempt < 4 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buffer.resize(size > 0 ? size : sizeof(MIB_TCPTABLE));
    size = static_cast<ULONG>(buffer.size());
    status = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_BASIC_CONNECTIONS, 0);
  }
  if (status != NO_ERROR) return -1;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW& row = table->table[i];
    if (row.dwRemoteAddr == remote.s_addr && ntohs(static_cast<u_short>(row.dwRemotePort)) == remote_port &&
        ntohs(static_cast<u_short>(row.dwLocalPort)) == local_port) {
      return static_cast<int>(row.dwState);
    }
  }
  return -1;
}

}  // namespace

ConnectionWatch::ConnectionWatch(std::string remote_address, int remote_port, int local_port)
    : remote_address_(std::move(remote_address)), remote_port_(remote_port), local_port_(local_port) {}

int ConnectionWatch::find_socket() const {
  return connection_state(remote_address_, remote_port_, local_port_);
}

bool ConnectionWatch::closed() {
  // Windows keeps no table of a process's sockets to look in; its TCP
  // table shows the connection instead, which is in CLOSE_WAIT once the
  // peer has sent its FIN, and gone once it reset.
  // A connection never found counts as open; one found before and gone now
  // was closed.
  const int state = find_socket();
  if (state < 0) return fd_ >= 0;
  fd_ = state;
  return state == MIB_TCP_STATE_CLOSE_WAIT || state == MIB_TCP_STATE_LAST_ACK || state == MIB_TCP_STATE_CLOSED;
}

}  // namespace agent
