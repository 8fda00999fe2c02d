// Observable Tcl variables bound to widgets (-textvariable): setting one
// changes what its widgets show at once, and a widget's input changes the
// value and notifies the watcher.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/ui/interp.h"

namespace deskmora::ui {

class Variable {
 public:
  // Creates a fresh global variable holding `initial`.
  Variable(Interp& interp, std::string_view prefix, TclObj initial);
  ~Variable();
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

  const std::string& name() const { return name_; }
  TclObj name_obj() const { return TclObj(name_); }

  // Called after every write (one call per keystroke in an entry). An
  // exception from it is reported on standard error.
  void on_change(std::function<void()> watcher);

 protected:
  void write(TclObj value);
  TclObj read() const;

 private:
  static char* traced(ClientData data, Tcl_Interp* interp, const char* name1, const char* name2, int flags);

  Interp& interp_;
  std::string name_;
  std::function<void()> watcher_;
  bool traced_ = false;
};

class StringVar : public Variable {
 public:
  StringVar(Interp& interp, std::string_view initial = {});
  void set(std::string_view utf8_text);
  std::string get() const;
};

class IntVar : public Variable {
 public:
  IntVar(Interp& interp, int initial = 0);
  void set(int value);
  // The value as an integer, or `fallback` when the variable holds other text.
  int get(int fallback = 0) const;
};

}  // namespace deskmora::ui
