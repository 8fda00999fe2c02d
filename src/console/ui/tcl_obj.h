// A reference-counted handle on a Tcl_Obj, so argument vectors and results
// can be passed around as values without leaking or freeing objects early.
#pragma once

#include <tcl.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace deskmora::ui {

class TclObj {
 public:
  TclObj() = default;
  // Takes a new reference on `obj` (which may be a fresh, unshared object).
  explicit TclObj(Tcl_Obj* obj) : obj_(obj) { retain(); }
  TclObj(std::string_view text)
      : TclObj(Tcl_NewStringObj(text.data(), static_cast<int>(text.size()))) {}
  TclObj(const char* text) : TclObj(std::string_view(text)) {}
  TclObj(const std::string& text) : TclObj(std::string_view(text)) {}
  TclObj(int value) : TclObj(Tcl_NewIntObj(value)) {}
  TclObj(long long value) : TclObj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value))) {}
  TclObj(double value) : TclObj(Tcl_NewDoubleObj(value)) {}

  TclObj(const TclObj& other) : obj_(other.obj_) { retain(); }
  TclObj(TclObj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
  TclObj& operator=(TclObj other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
  }
  ~TclObj() {
    if (obj_ != nullptr) Tcl_DecrRefCount(obj_);
  }

  // A Tcl list of the given elements; elements are never parsed, so any
  // text stays one element whatever it contains.
  static TclObj list(std::initializer_list<TclObj> items) {
    return list(std::vector<TclObj>(items));
  }
  static TclObj list(const std::vector<TclObj>& items) {
    std::vector<Tcl_Obj*> raw;
    raw.reserve(items.size());
    for (const TclObj& item : items) raw.push_back(item.get());
    return TclObj(Tcl_NewListObj(static_cast<int>(raw.size()), raw.data()));
  }

  Tcl_Obj* get() const { return obj_; }
  bool empty_handle() const { return obj_ == nullptr; }
  // The object's string form (Tcl's internal UTF-8).
  std::string str() const {
    if (obj_ == nullptr) return {};
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(obj_, &length);
    return std::string(bytes, static_cast<std::size_t>(length));
  }

 private:
  void retain() {
    if (obj_ != nullptr) Tcl_IncrRefCount(obj_);
  }
  Tcl_Obj* obj_ = nullptr;
};

}  // namespace deskmora::ui
