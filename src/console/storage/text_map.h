// A small ordered map of text to text: what the store hands out for device
// records, seats and attendance rows. Entries keep the order in which they
// were first set, as the members of the document they came from do.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace deskmora {

class TextMap {
 public:
  using Entry = std::pair<std::string, std::string>;

  TextMap() = default;
  TextMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
  }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // nullptr when absent.
  const std::string* find(std::string_view key) const {
    for (const auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The value, or empty text when absent.
  std::string get(std::string_view key) const {
    const std::string* v = find(key);
    return v ? *v : std::string();
  }
  // Replaces in place when present, else appends.
  void set(std::string key, std::string value) {
    for (auto& e : entries_) {
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(std::move(key), std::move(value));
  }

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  // Order counts: two maps are equal when they list the same entries alike.
  friend bool operator==(const TextMap&, const TextMap&) = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace deskmora
