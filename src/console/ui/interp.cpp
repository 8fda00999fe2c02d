#include "console/ui/interp.h"

#include <tk.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace deskmora::ui {

namespace {

// Only the end-to-end tests set it: they read the running console's widgets
// over send, on a private Xvfb of their own.
bool send_allowed_for_tests() {
  const char* allow = std::getenv("DESKMORA_TEST_ALLOW_SEND");
  return allow != nullptr && std::string_view(allow) == "1";
}

}  // namespace

std::unique_ptr<Interp> Interp::create_tk(std::string_view class_name) {
  Tcl_Interp* raw = Tcl_CreateInterp();
  if (Tcl_Init(raw) != TCL_OK) {
    std::string message = Tcl_GetStringResult(raw);
    Tcl_DeleteInterp(raw);
    throw TclError("Tcl_Init: " + message);
  }
  // Tk takes the root window's class from "-class" in argv, so it has to be
  // there before Tk_Init runs.
  TclObj argv = TclObj::list({"-class", TclObj(class_name)});
  Tcl_SetVar2Ex(raw, "argv", nullptr, argv.get(), TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(raw, "argc", nullptr, Tcl_NewIntObj(2), TCL_GLOBAL_ONLY);
  std::string app_name(class_name);
  for (char& c : app_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Tcl_SetVar2Ex(raw, "argv0", nullptr, TclObj(app_name).get(), TCL_GLOBAL_ONLY);
  if (Tk_Init(raw) != TCL_OK) {
    std::string message = Tcl_GetStringResult(raw);
    Tcl_DeleteInterp(raw);
    throw TclError("Tk_Init: " + message);
  }
  // With send, any client of the X display could run Tcl in this process,
  // which holds the classroom's signing key. Deleting the command also takes
  // the application's name off the display, so incoming sends find nothing;
  // nothing has run the event loop yet to take one in before that.
  if (!send_allowed_for_tests()) Tcl_DeleteCommand(raw, "send");
  return std::unique_ptr<Interp>(new Interp(raw, Tcl_GetCurrentThread()));
}

Interp::~Interp() {
  if (!Tcl_InterpDeleted(interp_)) Tcl_DeleteInterp(interp_);
}

TclObj Interp::call(const std::vector<TclObj>& words) {
  assert_ui_thread();
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const TclObj& word : words) objv.push_back(word.get());
  // The interpreter stays alive across the call even when the command
  // deletes it (destroying the root window does not, but a script could).
  Tcl_Preserve(interp_);
  int code = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  TclObj result(Tcl_GetObjResult(interp_));
  Tcl_Release(interp_);
  if (code != TCL_OK) {
    std::string command = words.empty() ? std::string() : words.front().str();
    throw TclError(command + ": " + result.str());
  }
  return result;
}

bool Interp::try_call(const std::vector<TclObj>& words) noexcept {
  try {
    call(words);
    return true;
  } catch (...) {
    return false;
  }
}

void Interp::assert_ui_thread() const {
  if (Tcl_GetCurrentThread() != thread_) {
    throw std::logic_error("Tcl interpreter used from a thread other than the UI thread");
  }
}

std::string Interp::unique_name(std::string_view prefix) {
  static std::atomic<unsigned long long> counter{0};
  return "::deskmora_" + std::string(prefix) + std::to_string(++counter);
}

std::string to_utf8(Tcl_Obj* obj) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &length);
  Tcl_DString out;
  Tcl_DStringInit(&out);
  Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
  Tcl_UtfToExternalDString(utf8, bytes, length, &out);
  std::string text(Tcl_DStringValue(&out), static_cast<std::size_t>(Tcl_DStringLength(&out)));
  Tcl_DStringFree(&out);
  if (utf8 != nullptr) Tcl_FreeEncoding(utf8);
  return text;
}

TclObj from_utf8(std::string_view utf8_text) {
  Tcl_DString out;
  Tcl_DStringInit(&out);
  Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
  Tcl_ExternalToUtfDString(utf8, utf8_text.data(), static_cast<int>(utf8_text.size()), &out);
  TclObj obj(Tcl_NewStringObj(Tcl_DStringValue(&out), Tcl_DStringLength(&out)));
  Tcl_DStringFree(&out);
  if (utf8 != nullptr) Tcl_FreeEncoding(utf8);
  return obj;
}

}  // namespace deskmora::ui
