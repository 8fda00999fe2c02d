// C++ callbacks as uniquely named Tcl commands. The Command object owns the
// registration: destroying it deletes the Tcl command, and a command that
// Tcl deletes first (with its interpreter) is simply forgotten.
#pragma once

#include <tcl.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "console/ui/interp.h"

namespace deskmora::ui {

// What a handler tells Tk: go on with further bindings, or stop them
// (the handler "breaks", as a Tcl binding script returning break would).
enum class Flow { proceed, stop };

class Command {
 public:
  using Handler = std::function<Flow(std::span<Tcl_Obj* const> args)>;

  // Registers `handler` under a fresh name. The handler gets the words after
  // the command name. An exception from it is reported on standard error and
  // never reaches Tcl (whose background-error box would show it).
  Command(Interp& interp, Handler handler);
  // Convenience form for commands that take no arguments (button -command).
  Command(Interp& interp, std::function<void()> action);
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  const std::string& name() const { return name_; }
  TclObj name_obj() const { return TclObj(name_); }

 private:
  struct State;
  static int invoke(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
  static void forget(ClientData data);

  std::string name_;
  std::shared_ptr<State> state_;
};

}  // namespace deskmora::ui
