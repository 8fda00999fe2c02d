// What the classroom tools windows share: a secondary toplevel of the main
// window (it goes when the main window goes), titled "… • Deskmora v{version}",
// on the console's dark background, that knows when it has been destroyed
// and when it is inside a modal box of its own, so that its owner never
// deletes it from under a nested event loop.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/app/context/console_context.h"
#include "console/ui/command.h"
#include "console/ui/events.h"
#include "console/ui/widget.h"

namespace deskmora {

struct WindowSize {
  int width = 0;
  int height = 0;
};

// "{name} • Deskmora v{version}".
std::string tool_window_title(std::string_view name);

class ToolWindow {
 public:
  virtual ~ToolWindow();
  ToolWindow(const ToolWindow&) = delete;
  ToolWindow& operator=(const ToolWindow&) = delete;

  const ui::Widget& window() const { return top_; }
  // The toplevel is gone: closed by the teacher or with the main window.
  bool closed() const { return closed_; }
  // A modal box or picker of this window is open (its nested event loop is
  // on the stack): deleting the window now would pull the floor from it.
  bool busy() const { return busy_ > 0; }
  // The window manager's close request: destroys the window.
  void close();
  // Shows the window again in front of the others, out of its icon, with
  // the keyboard focus where it last was in it.
  void bring_to_front();

 protected:
  // Makes the toplevel (a child of "."), named `kind` and a number.
  ToolWindow(ConsoleContext& context, std::string_view kind, std::string_view title, WindowSize size,
             WindowSize min_size);

  // Told once, when the toplevel is destroyed, whoever destroys it.
  virtual void on_destroyed() {}
  // Destroys the toplevel now; derived destructors call it first, so no
  // widget outlives the commands and variables it refers to.
  void destroy_window();

  // A Tcl command running `action`, owned by the window.
  ui::TclObj command(std::function<void()> action);
  ui::TclObj command(ui::Command::Handler handler);

  // Marks the window busy while a modal box or picker of it is open.
  class ModalScope {
   public:
    explicit ModalScope(ToolWindow& window) : window_(window) { ++window_.busy_; }
    ~ModalScope() { --window_.busy_; }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    ToolWindow& window_;
  };

  ConsoleContext& context_;
  ui::Interp& interp_;
  ui::Widget top_;

 private:
  std::vector<std::unique_ptr<ui::Command>> commands_;
  ui::Binding destroyed_binding_;
  bool closed_ = false;
  int busy_ = 0;
};

// A text chosen in a dialog (UTF-8) as a path, on every platform.
std::filesystem::path path_from_utf8(std::string_view text);
// A path as UTF-8 text for showing.
std::string utf8_of(const std::filesystem::path& path);

}  // namespace deskmora
