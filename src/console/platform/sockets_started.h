// Winsock's per-process start, shared by every socket of the seam: a socket
// call before WSAStartup fails with WSANOTINITIALISED. Elsewhere nothing.
#pragma once

namespace deskmora {

// WSAStartup(2.2) once per process, whichever socket comes first; never
// undone (the process's end releases it). Does nothing off Windows.
void ensure_sockets_started();

}  // namespace deskmora
