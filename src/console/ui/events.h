// Key, pointer and wheel event data for bindings, and bindings that own the
// Tcl command they call. The bind scripts hold only our own command name and
// Tk's %-fields: Tk quotes the substituted values itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/ui/command.h"

namespace deskmora::ui {

struct KeyEvent {
  std::string widget;
  std::string keysym;     // %K, the X11 keysym name on every platform
  std::string character;  // %A, empty when the key gives none
  int state = 0;          // %s, modifier bits
};

struct PointerEvent {
  std::string widget;
  int x = 0;  // %x, %y: relative to the widget
  int y = 0;
  int state = 0;
  int button = 0;  // %b for button events, else 0
};

struct WheelEvent {
  std::string widget;
  int delta = 0;  // %D; X11 Button-4/5 arrive as +120 / -120
  int x = 0;
  int y = 0;
  int state = 0;
};

struct ConfigureEvent {
  std::string widget;  // %W
  int width = 0;       // %w, %h
  int height = 0;
  int x = 0;  // %x, %y: the window's place in its parent
  int y = 0;
};

// Owns one Tcl command bound to one or more event sequences of a tag (a
// widget path, a class, or "all"). Destroying it removes the bindings it made
// (when the tag's binding still calls it) and the command; so does assigning
// another binding over it.
class Binding {
 public:
  Binding() = default;
  Binding(Binding&&) noexcept = default;
  // Releases this binding first, as the destructor does: otherwise its bind
  // scripts would stay and later call a command that no longer exists.
  Binding& operator=(Binding&& other) noexcept;
  ~Binding();

  static Binding key(Interp& interp, std::string_view tag, std::string_view sequence,
                     std::function<Flow(const KeyEvent&)> handler);
  static Binding pointer(Interp& interp, std::string_view tag, std::string_view sequence,
                         std::function<Flow(const PointerEvent&)> handler);
  // Binds <MouseWheel> and, on X11, <Button-4> / <Button-5>.
  static Binding wheel(Interp& interp, std::string_view tag, std::function<Flow(const WheelEvent&)> handler);
  static Binding configure(Interp& interp, std::string_view tag, std::function<Flow(const ConfigureEvent&)> handler);
  // A binding that passes only the event's window (%W), e.g. for <Destroy>.
  static Binding widget(Interp& interp, std::string_view tag, std::string_view sequence,
                        std::function<Flow(const std::string& widget)> handler);
  // A binding that passes no event data (virtual events such as <<ComboboxSelected>>).
  static Binding plain(Interp& interp, std::string_view tag, std::string_view sequence,
                       std::function<Flow()> handler);

 private:
  // A binding of `tag` that owns a new command running `handler`, bound to
  // no sequence yet.
  static Binding with_command(Interp& interp, std::string_view tag, Command::Handler handler);
  void bind(std::string_view sequence, std::string_view fields);
  // Removes the bindings that still call our command, then the command.
  void release() noexcept;

  Interp* interp_ = nullptr;
  std::string tag_;
  std::vector<std::pair<std::string, std::string>> scripts_;  // sequence, script
  std::unique_ptr<Command> command_;
};

// Lenient integer reading of an event field: "??" (a field the event lacks)
// and other non-numbers read as 0.
int event_int(Tcl_Obj* field);

}  // namespace deskmora::ui
