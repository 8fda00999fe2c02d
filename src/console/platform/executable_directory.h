// Where the running program lies, for the files shipped beside it (the
// icon, the fonts, Tcl and Tk's script libraries).
#pragma once

#include <filesystem>

namespace deskmora {

// The directory holding the running executable, links resolved; empty when
// the system can't tell.
std::filesystem::path executable_directory();

}  // namespace deskmora
