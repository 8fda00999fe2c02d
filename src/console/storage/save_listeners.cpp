#include "console/storage/save_listeners.h"

#include <utility>
#include <vector>

namespace deskmora {

SaveWatch::~SaveWatch() { _remove(); }

SaveWatch::SaveWatch(SaveWatch&& other) noexcept
    : table_(std::exchange(other.table_, {})), id_(std::exchange(other.id_, 0)) {}

SaveWatch& SaveWatch::operator=(SaveWatch&& other) noexcept {
  if (this != &other) {
    _remove();
    table_ = std::exchange(other.table_, {});
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void SaveWatch::_remove() {
  if (const std::shared_ptr<SaveListenerTable> table = table_.lock()) table->erase(id_);
  table_.reset();
}

SaveWatch SaveListeners::add(std::function<void()> listener) {
  const std::uint64_t id = ++next_id_;
  table_->emplace(id, std::move(listener));
  return SaveWatch(table_, id);
}

void SaveListeners::notify() const {
  std::vector<std::uint64_t> ids;
  ids.reserve(table_->size());
  for (const auto& entry : *table_) ids.push_back(entry.first);
  for (const std::uint64_t id : ids) {
    const auto found = table_->find(id);
    if (found == table_->end()) continue;
    // A copy: the listener may remove itself while it runs.
    const std::function<void()> listener = found->second;
    listener();
  }
}

}  // namespace deskmora
