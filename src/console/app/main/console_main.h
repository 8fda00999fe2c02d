// The console's `main`: reads the command line and either writes the
// configuration for an installer or runs the main window.
#pragma once

#include <string>
#include <vector>

namespace deskmora {

// `args` without the program's name; `argv0` for the toolkit (it finds its
// own files from it). Returns the exit status: 0 after the window closed or
// the configuration was written; 2 for a usage error or a malformed hash;
// another non-zero status when writing failed or no window could be made.
int console_main(const std::vector<std::string>& args, const char* argv0);

}  // namespace deskmora
