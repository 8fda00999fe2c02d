#include "agent/input_event_check.h"

#include <initializer_list>
#include <string>

#include "lan_protocol/text.h"

namespace agent {

using lan_protocol::Object;
using lan_protocol::Value;

namespace {

const std::string* string_member(const Object& o, std::string_view key) {
  const Value* v = o.find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

}  // namespace

bool valid_input_event(const Object& event) {
  const std::string* action = string_member(event, "action");
  if (action == nullptr) return false;
  auto unit = [&](const char* k) {
    const Value* v = event.find(k);
    if (v == nullptr) return false;
    double d = v->is_real() ? v->as_real() : v->is_integer() ? v->as_integer().to_double() : -1;
    return d >= 0.0 && d <= 1.0;
  };
  auto one_of = [&](const char* k, std::initializer_list<const char*> names) {
    const std::string* v = string_member(event, k);
    if (v == nullptr) return false;
    for (const char* n : names)
      if (*v == n) return true;
    return false;
  };
  if (*action == "move") return unit("x") && unit("y");
  if (*action == "mouse") return one_of("button", {"left", "middle", "right"}) && one_of("state", {"down", "up"});
  if (*action == "wheel") {
    const Value* v = event.find("delta");
    return v != nullptr && v->is_integer();
  }
  if (*action == "text") {
    const std::string* t = string_member(event, "text");
    return t != nullptr && lan_protocol::code_point_count(*t) == 1;
  }
  if (*action == "key") {
    const std::string* k = string_member(event, "key");
    return k != nullptr && !k->empty() && one_of("state", {"down", "up"});
  }
  return false;
}

}  // namespace agent
