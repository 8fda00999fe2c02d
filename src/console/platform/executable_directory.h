// Where the running program lies, for the files shipped beside it (the
// icon, the fonts, Tcl and Tk's script libraries) and for commands that
// start it again (a service's command line, a session helper).
#pragma once

#include <filesystem>

namespace deskmora {

// The running executable as the system names it (GetModuleFileNameW,
// /proc/self/exe); empty when the system can't tell.
std::filesystem::path executable_path();

// The directory holding it, links resolved; empty when the system can't
// tell.
std::filesystem::path executable_directory();

}  // namespace deskmora
