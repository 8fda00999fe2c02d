#include "console/ui/command.h"

#include <exception>

#include "console/log/log.h"

namespace deskmora::ui {

struct Command::State {
  Handler handler;
  Tcl_Interp* interp = nullptr;
  Tcl_Command token = nullptr;
  bool deleted = false;
  std::string name;
};

Command::Command(Interp& interp, Handler handler)
    : name_(Interp::unique_name("cmd")), state_(std::make_shared<State>()) {
  interp.assert_ui_thread();
  state_->handler = std::move(handler);
  state_->interp = interp.raw();
  state_->name = name_;
  // Tcl holds its own reference so a command that deletes its owner while
  // running keeps its state until it returns.
  auto* tcl_ref = new std::shared_ptr<State>(state_);
  state_->token = Tcl_CreateObjCommand(interp.raw(), name_.c_str(), &Command::invoke, tcl_ref,
                                       &Command::forget);
}

Command::Command(Interp& interp, std::function<void()> action)
    : Command(interp, Handler([action = std::move(action)](std::span<Tcl_Obj* const>) {
                action();
                return Flow::proceed;
              })) {}

Command::~Command() {
  if (!state_->deleted && !Tcl_InterpDeleted(state_->interp)) {
    Tcl_DeleteCommandFromToken(state_->interp, state_->token);
  }
}

int Command::invoke(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
  std::shared_ptr<State> state = *static_cast<std::shared_ptr<State>*>(data);
  try {
    Flow flow = state->handler(std::span<Tcl_Obj* const>(objv + 1, static_cast<std::size_t>(objc - 1)));
    return flow == Flow::stop ? TCL_BREAK : TCL_OK;
  } catch (const std::exception& error) {
    logging::report(std::string("callback ") + state->name + " failed: " + error.what());
  } catch (...) {
    logging::report("callback " + state->name + " failed");
  }
  return TCL_OK;
}

void Command::forget(ClientData data) {
  auto* tcl_ref = static_cast<std::shared_ptr<State>*>(data);
  (*tcl_ref)->deleted = true;
  delete tcl_ref;
}

}  // namespace deskmora::ui
