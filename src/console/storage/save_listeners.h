// Who is told when the classroom records have reached the disk: a window
// that says a save failed clears what it says once a later save, whoever
// made it, has written everything. UI thread only, like the store.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace deskmora {

using SaveListenerTable = std::map<std::uint64_t, std::function<void()>>;

// Keeps one listener registered for as long as it lives; an empty watch
// (default-made or moved from) keeps none.
class SaveWatch {
 public:
  SaveWatch() = default;
  ~SaveWatch();
  SaveWatch(SaveWatch&& other) noexcept;
  SaveWatch& operator=(SaveWatch&& other) noexcept;
  SaveWatch(const SaveWatch&) = delete;
  SaveWatch& operator=(const SaveWatch&) = delete;

 private:
  friend class SaveListeners;
  SaveWatch(std::weak_ptr<SaveListenerTable> table, std::uint64_t id) : table_(std::move(table)), id_(id) {}
  void _remove();

  std::weak_ptr<SaveListenerTable> table_;
  std::uint64_t id_ = 0;
};

class SaveListeners {
 public:
  // Registers `listener` until the returned watch goes. A listener must not
  // throw: the save it hears of has succeeded whatever the listener does.
  [[nodiscard]] SaveWatch add(std::function<void()> listener);
  // Calls, in the order they were added, the listeners registered now that
  // are still registered when their turn comes (one may remove another).
  void notify() const;

 private:
  std::shared_ptr<SaveListenerTable> table_ = std::make_shared<SaveListenerTable>();
  std::uint64_t next_id_ = 0;
};

}  // namespace deskmora
