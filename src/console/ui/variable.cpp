/*
 * Keeps a value in a global Tcl variable of a unique name, so C++ and Tk widgets share one copy.
 * The setters and getters of both subclasses go through write() and read(), which insist on the UI
 * thread. Once on_change() has set a trace, a write from either side calls the watcher.
 */
#include "console/ui/variable.h"

#include <exception>

#include "console/log/log.h"

namespace deskmora::ui {

Variable::Variable(Interp& interp, std::string_view prefix, TclObj initial)
    : interp_(interp), name_(Interp::unique_name(prefix)) {
  interp_.assert_ui_thread();
  write(std::move(initial));
}

Variable::~Variable() {
  Tcl_Interp* raw = interp_.raw();
  // With the interpreter deleted there is nothing left to untrace or unset.
  if (Tcl_InterpDeleted(raw)) return;
  if (traced_) {
    Tcl_UntraceVar2(raw, name_.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, &Variable::traced, this);
  }
  Tcl_UnsetVar2(raw, name_.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

void Variable::on_change(std::function<void()> watcher) {
  watcher_ = std::move(watcher);
  // One trace serves every later watcher, so a second call replaces the first and a write notifies
  // once.
  if (!traced_) {
    Tcl_TraceVar2(interp_.raw(), name_.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, &Variable::traced,
                  this);
    traced_ = true;
  }
}

void Variable::write(TclObj value) {
  interp_.assert_ui_thread();
  if (Tcl_SetVar2Ex(interp_.raw(), name_.c_str(), nullptr, value.get(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) ==
      nullptr) {
    throw TclError("set " + name_ + ": " + Tcl_GetStringResult(interp_.raw()));
  }
}

TclObj Variable::read() const {
  interp_.assert_ui_thread();
  Tcl_Obj* value = Tcl_GetVar2Ex(interp_.raw(), name_.c_str(), nullptr, TCL_GLOBAL_ONLY);
  return value == nullptr ? TclObj("") : TclObj(value);
}

char* Variable::traced(ClientData data, Tcl_Interp*, const char*, const char*, int flags) {
  auto* self = static_cast<Variable*>(data);
  if ((flags & TCL_INTERP_DESTROYED) != 0 || !self->watcher_) return nullptr;
  // No exception may unwind through Tcl's C frames; the null result tells Tcl that the write
  // stands.
  try {
    self->watcher_();
  } catch (const std::exception& error) {
    logging::report(std::string("watcher of ") + self->name_ + " failed: " + error.what());
  } catch (...) {
    logging::report("watcher of " + self->name_ + " failed");
  }
  return nullptr;
}

StringVar::StringVar(Interp& interp, std::string_view initial) : Variable(interp, "text", from_utf8(initial)) {}

void StringVar::set(std::string_view utf8_text) { write(from_utf8(utf8_text)); }

std::string StringVar::get() const { return to_utf8(read().get()); }

IntVar::IntVar(Interp& interp, int initial) : Variable(interp, "int", TclObj(initial)) {}

void IntVar::set(int value) { write(TclObj(value)); }

int IntVar::get(int fallback) const {
  TclObj value = read();
  int result = 0;
  // Text such as "12a", or the "" that read() gives for an unset variable, fails here; the null
  // interpreter means no error message is left behind.
  if (Tcl_GetIntFromObj(nullptr, value.get(), &result) != TCL_OK) return fallback;
  return result;
}

}  // namespace deskmora::ui
