// The JSON value model shared by console and agent (RFC 8259 plus NaN and the
// infinities). Integers stay exact and apart from floats; objects keep the
// order in which members were first inserted.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "lan_protocol/integer.h"

namespace lan_protocol {

class Value;
using Array = std::vector<Value>;

// Members in insertion order. Setting a key that is present replaces its value
// in place, so a member keeps the place of its first occurrence (the JSON
// reader relies on this for "last duplicate wins").
class Object {
 public:
  using Member = std::pair<std::string, Value>;

  Object() = default;
  Object(std::initializer_list<Member> members);

  // Defined below Value: clang needs Member complete in these bodies.
  bool empty() const;
  std::size_t size() const;

  // nullptr when absent.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Replaces in place when present, else appends.
  void set(std::string key, Value value);
  // Appends without looking for the key; only for callers that know it is new.
  void append_unique(std::string key, Value value);
  // Takes over members whose keys the caller knows to be distinct.
  static Object from_unique_members(std::vector<Member> members);
  bool erase(std::string_view key);
  // The value of the i-th member (i < size()).
  Value& value_at(std::size_t i);

  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>::const_iterator begin() const { return members_.begin(); }
  std::vector<Member>::const_iterator end() const { return members_.end(); }

  friend bool operator==(const Object& a, const Object& b);

 private:
  std::vector<Member> members_;
};

// Strings are held as UTF-8. A lone surrogate code point (only a JSON escape
// such as "\ud800" can produce one) is kept in the generalized form WTF-8
// uses (ED A0..BF xx); such a string can be written as compact ASCII text but
// not as UTF-8, so canonical writing of it fails.
class Value {
 public:
  enum class Kind : std::uint8_t {
    null,     // the literal null
    boolean,  // true or false
    integer,  // an exact whole number: a JSON number without fraction or exponent
    real,     // an IEEE 754 binary64, NaN and infinities included: any other number
    string,   // text (see above for lone surrogates)
    array,    // ordered values
    object,   // members in insertion order
  };

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(Integer i) : data_(std::move(i)) {}
  Value(int i) : data_(Integer(static_cast<std::int64_t>(i))) {}
  Value(std::int64_t i) : data_(Integer(i)) {}
  Value(double d) : data_(d) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_boolean() const { return kind() == Kind::boolean; }
  bool is_integer() const { return kind() == Kind::integer; }
  bool is_real() const { return kind() == Kind::real; }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }

  // Accessors require the matching kind (std::bad_variant_access otherwise).
  bool as_boolean() const { return std::get<bool>(data_); }
  const Integer& as_integer() const { return std::get<Integer>(data_); }
  double as_real() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // Structural equality; integer 1 and real 1.0 differ, NaN equals NaN.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, Integer, double, std::string, Array, Object> data_;
};

inline bool Object::empty() const { return members_.empty(); }
inline std::size_t Object::size() const { return members_.size(); }
inline Value& Object::value_at(std::size_t i) { return members_[i].second; }

}  // namespace lan_protocol
