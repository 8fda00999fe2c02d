// The Tcl/Tk interpreter of the UI thread. Every call goes through an
// argument vector (Tcl_EvalObjv), never through a script assembled from text,
// and every entry point checks that it runs on the thread that made it.
#pragma once

#include <tcl.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/ui/tcl_obj.h"

namespace deskmora::ui {

// A Tcl command failed; what() is the interpreter's error result.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Interp {
 public:
  // Creates an interpreter with Tk loaded, on the calling thread, whose root
  // window carries `class_name` (set before Tk_Init reads it). Throws
  // TclError with Tcl's or Tk's message, e.g. when there is no display.
  // Tcl_FindExecutable must have been called once before. Tk's send command
  // is removed (the application answers no send) unless the environment
  // holds DESKMORA_TEST_ALLOW_SEND=1, which only the end-to-end tests set.
  static std::unique_ptr<Interp> create_tk(std::string_view class_name);
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // Runs one command given as words. Throws TclError when it fails.
  TclObj call(const std::vector<TclObj>& words);
  TclObj call(std::initializer_list<TclObj> words) { return call(std::vector<TclObj>(words)); }
  // Same, but a failure only returns false (for clean-up paths).
  bool try_call(const std::vector<TclObj>& words) noexcept;

  // Throws std::logic_error when called from another thread.
  void assert_ui_thread() const;

  // A fresh name, unique within this process, for commands and variables.
  static std::string unique_name(std::string_view prefix);

  Tcl_Interp* raw() const { return interp_; }
  Tcl_ThreadId thread_id() const { return thread_; }

 private:
  Interp(Tcl_Interp* interp, Tcl_ThreadId thread) : interp_(interp), thread_(thread) {}

  Tcl_Interp* interp_;
  Tcl_ThreadId thread_;
};

// Tcl keeps text in its own UTF-8 variant (characters beyond the BMP as
// surrogate pairs, NUL as C0 80); these give and take standard UTF-8.
std::string to_utf8(Tcl_Obj* obj);
TclObj from_utf8(std::string_view utf8);

}  // namespace deskmora::ui
