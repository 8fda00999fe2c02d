// Remembers accepted request nonces for twice the time window so a captured
// request cannot be played again. Thread-safe: one guard serves every request
// handler of a receiver.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lan_protocol/payload.h"

namespace lan_protocol {

class ReplayGuard {
 public:
  explicit ReplayGuard(double lifetime_seconds = AUTH_WINDOW_SECONDS * 2) : lifetime_seconds_(lifetime_seconds) {}

  // True when `nonce` is new. Prunes entries older than now - lifetime (one
  // exactly at the cutoff stays) before the lookup; a refused repeat keeps its
  // first time. `now` defaults to the wall clock.
  [[nodiscard]] bool accept(std::string_view nonce, std::optional<double> now = std::nullopt);

  double lifetime_seconds() const { return lifetime_seconds_; }
  std::size_t size() const;

 private:
  double lifetime_seconds_;
  mutable std::mutex lock_;
  std::unordered_map<std::string, double> seen_;
};

}  // namespace lan_protocol
