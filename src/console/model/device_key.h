// The two names the console knows a computer by, as types of their own so
// that one can never be passed where the other is meant: its key
// ("address:port", which tells the live entries of the device table apart)
// and its identity (what the selection, the seats and the stored records
// follow from one address to the next).
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace deskmora {

// Text that means one thing only, told apart by `Tag`. Made only on
// purpose (explicit), compared as its text; `text()` where text is needed
// (Tcl, JSON, the log).
template <class Tag>
class DeviceName {
 public:
  DeviceName() = default;
  explicit DeviceName(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }

  friend bool operator==(const DeviceName&, const DeviceName&) = default;
  friend auto operator<=>(const DeviceName&, const DeviceName&) = default;

 private:
  std::string text_;
};

// "address:port" of a device record.
using DeviceKey = DeviceName<struct DeviceKeyTag>;
// A device's id when it has one, else its school, room and computer names.
using DeviceIdentity = DeviceName<struct DeviceIdentityTag>;

}  // namespace deskmora

template <class Tag>
struct std::hash<deskmora::DeviceName<Tag>> {
  std::size_t operator()(const deskmora::DeviceName<Tag>& name) const noexcept {
    return std::hash<std::string>{}(name.text());
  }
};
