#include "console/ui/events.h"

#include <utility>

namespace deskmora::ui {

int event_int(Tcl_Obj* field) {
  int value = 0;
  if (Tcl_GetIntFromObj(nullptr, field, &value) != TCL_OK) return 0;
  return value;
}

namespace {

std::string field_text(std::span<Tcl_Obj* const> args, std::size_t index) {
  return index < args.size() ? to_utf8(args[index]) : std::string();
}

int field_int(std::span<Tcl_Obj* const> args, std::size_t index) {
  return index < args.size() ? event_int(args[index]) : 0;
}

}  // namespace

Binding::~Binding() { release(); }

Binding& Binding::operator=(Binding&& other) noexcept {
  if (this == &other) return *this;
  release();
  interp_ = std::exchange(other.interp_, nullptr);
  tag_ = std::move(other.tag_);
  scripts_ = std::move(other.scripts_);
  command_ = std::move(other.command_);
  return *this;
}

void Binding::release() noexcept {
  if (interp_ == nullptr || !command_) return;
  try {
    for (const auto& [sequence, script] : scripts_) {
      // Only take the binding away when it is still ours: the widget may be
      // gone, or someone may have bound something else since.
      TclObj current = interp_->call({"bind", tag_, sequence});
      if (current.str() == script) interp_->call({"bind", tag_, sequence, ""});
    }
  } catch (...) {
    // The tag's window is gone, and its bindings with it.
  }
  scripts_.clear();
  command_.reset();
}

Binding Binding::with_command(Interp& interp, std::string_view tag, Command::Handler handler) {
  Binding b;
  b.interp_ = &interp;
  b.tag_ = tag;
  b.command_ = std::make_unique<Command>(interp, std::move(handler));
  return b;
}

void Binding::bind(std::string_view sequence, std::string_view fields) {
  std::string script = command_->name();
  if (!fields.empty()) {
    script += ' ';
    script += fields;
  }
  interp_->call({"bind", tag_, TclObj(sequence), script});
  scripts_.emplace_back(std::string(sequence), script);
}

Binding Binding::key(Interp& interp, std::string_view tag, std::string_view sequence,
                     std::function<Flow(const KeyEvent&)> handler) {
  Binding b = with_command(interp, tag, [handler](std::span<Tcl_Obj* const> args) {
    KeyEvent event{field_text(args, 0), field_text(args, 1), field_text(args, 2), field_int(args, 3)};
    if (event.character == "??") event.character.clear();
    return handler(event);
  });
  b.bind(sequence, "%W %K %A %s");
  return b;
}

Binding Binding::pointer(Interp& interp, std::string_view tag, std::string_view sequence,
                         std::function<Flow(const PointerEvent&)> handler) {
  Binding b = with_command(interp, tag, [handler](std::span<Tcl_Obj* const> args) {
    PointerEvent event{field_text(args, 0), field_int(args, 1), field_int(args, 2), field_int(args, 3),
                       field_int(args, 4)};
    return handler(event);
  });
  b.bind(sequence, "%W %x %y %s %b");
  return b;
}

Binding Binding::wheel(Interp& interp, std::string_view tag, std::function<Flow(const WheelEvent&)> handler) {
  Binding b = with_command(interp, tag, [handler](std::span<Tcl_Obj* const> args) {
    WheelEvent event{field_text(args, 0), field_int(args, 1), field_int(args, 2), field_int(args, 3),
                     field_int(args, 4)};
    return handler(event);
  });
  b.bind("<MouseWheel>", "%W %D %x %y %s");
#ifndef _WIN32
  // X11 Tk 8.6 reports the wheel as buttons 4 and 5; one notch on Windows is
  // a delta of 120, so the rest of the code sees a single form.
  b.bind("<Button-4>", "%W 120 %x %y %s");
  b.bind("<Button-5>", "%W -120 %x %y %s");
#endif
  return b;
}

Binding Binding::configure(Interp& interp, std::string_view tag,
                           std::function<Flow(const ConfigureEvent&)> handler) {
  Binding b = with_command(interp, tag, [handler](std::span<Tcl_Obj* const> args) {
    ConfigureEvent event{field_text(args, 0), field_int(args, 1), field_int(args, 2), field_int(args, 3),
                         field_int(args, 4)};
    return handler(event);
  });
  b.bind("<Configure>", "%W %w %h %x %y");
  return b;
}

Binding Binding::widget(Interp& interp, std::string_view tag, std::string_view sequence,
                        std::function<Flow(const std::string& widget)> handler) {
  Binding b = with_command(interp, tag, [handler](std::span<Tcl_Obj* const> args) {
    return handler(field_text(args, 0));
  });
  b.bind(sequence, "%W");
  return b;
}

Binding Binding::plain(Interp& interp, std::string_view tag, std::string_view sequence,
                       std::function<Flow()> handler) {
  Binding b = with_command(interp, tag, [handler](std::span<Tcl_Obj* const>) { return handler(); });
  b.bind(sequence, "");
  return b;
}

}  // namespace deskmora::ui
