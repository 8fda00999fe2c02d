// The child of the crash-safety test: opens the store in argv[1], writes one
// byte to standard output when it is about to save, then saves states
// argv[2], argv[2] + 1, ... until it is killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "crash_child_state.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIRECTORY FIRST_STATE\n", argv[0]);
    return 2;
  }
  try {
    deskmora::ClassroomStore store{std::filesystem::path(argv[1])};
    store.remember_devices(deskmora::storage_test::crash_devices());
    if (::write(STDOUT_FILENO, "r", 1) != 1) return 1;
    for (std::int64_t k = std::strtoll(argv[2], nullptr, 10);; ++k) deskmora::storage_test::save_crash_state(store, k);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crash child: %s\n", e.what());
    return 1;
  }
}
