#include "lan_protocol/replay_guard.h"

#include "lan_protocol/clock.h"

namespace lan_protocol {

bool ReplayGuard::accept(std::string_view nonce, std::optional<double> now) {
  double current = now ? *now : wall_seconds();
  double cutoff = current - lifetime_seconds_;
  // Prune, look up and insert under one lock, so of two requests carrying the
  // same nonce at once exactly one gets through.
  std::lock_guard guard(lock_);
  std::erase_if(seen_, [cutoff](const auto& entry) { return entry.second < cutoff; });
  return seen_.try_emplace(std::string(nonce), current).second;
}

std::size_t ReplayGuard::size() const {
  std::lock_guard guard(lock_);
  return seen_.size();
}

}  // namespace lan_protocol
