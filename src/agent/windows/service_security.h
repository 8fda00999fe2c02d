// Who may do what to the agent's service and to the pipe its session helper
// reaches it by, as SDDL: the access key hash signs everything, so what a
// student may touch is the picture of their own desktop and nothing that
// would stop, change or impersonate the service.
#pragma once

#include <string>

namespace agent::windows {

// The service's DACL: SYSTEM and Administrators in full; an interactive
// user (a student at the computer or by remote desktop) may read its
// configuration and ask its state, but not start, stop, pause, change,
// delete or re-permission it, nor send it controls of its own.
std::wstring service_sddl();

// The DACL of the service's end of the session helper's pipe: SYSTEM in
// full; `user_sid` (the session's user, as S-1-5-...) may read and write
// the pipe's data and nothing else, so it can connect but can't make a
// second instance of the pipe (FILE_CREATE_PIPE_INSTANCE is
// FILE_APPEND_DATA) or change its security. Nobody else may connect.
std::wstring session_pipe_sddl(const std::wstring& user_sid);

// The access a helper asks for when it opens the pipe: exactly what
// session_pipe_sddl grants the user (GENERIC_WRITE would ask for more).
inline constexpr unsigned long SESSION_PIPE_CLIENT_ACCESS = 0x0012008b;  // FILE_GENERIC_READ | FILE_WRITE_DATA

}  // namespace agent::windows
