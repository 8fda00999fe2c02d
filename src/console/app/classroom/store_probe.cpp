#include "console/app/classroom/store_probe.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "console/app/classroom/background.h"
#include "console/app/classroom/failure_words.h"
#include "console/storage/classroom_store.h"

namespace deskmora {

StoreProbeEvent probe_store(const std::filesystem::path& directory) {
  try {
    ClassroomStore::check_writable(directory);
    return {};
  } catch (const std::exception& error) {
    // The words need the error's kind, which only the exception carries.
    return {error.what(), file_failure_words(error)};
  }
}

bool probe_store_in_background(ThreadPool& pool, UiEventQueue& events, std::filesystem::path directory) {
  return run_in_background(
      pool, events, [directory = std::move(directory)]() -> UiEvent { return probe_store(directory); },
      [](std::string error) -> UiEvent {
        return StoreProbeEvent{error, file_failure_words(std::runtime_error(error))};
      },
      "checking the classroom folder failed");
}

}  // namespace deskmora
