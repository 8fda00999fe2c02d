#include "console/app/tools/tool_window.h"

#include <atomic>

#include "console/ui/theme.h"
#include "console/version.h"

namespace deskmora {

std::string tool_window_title(std::string_view name) {
  return std::string(name) + " • Deskmora v" + APP_VERSION;
}

namespace {

std::string toplevel_path(std::string_view kind) {
  static std::atomic<unsigned> counter{0};
  return "." + std::string(kind) + std::to_string(++counter);
}

std::string geometry(WindowSize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

}  // namespace

ToolWindow::ToolWindow(ConsoleContext& context, std::string_view kind, std::string_view title, WindowSize size,
                       WindowSize min_size)
    : context_(context), interp_(context.interp), top_(context.interp, toplevel_path(kind)) {
  interp_.assert_ui_thread();
  interp_.call({"toplevel", top_.path(), "-bg", BG});
  interp_.call({"wm", "title", top_.path(), ui::from_utf8(tool_window_title(title))});
  interp_.call({"wm", "geometry", top_.path(), geometry(size)});
  interp_.call({"wm", "minsize", top_.path(), min_size.width, min_size.height});
  interp_.call({"wm", "protocol", top_.path(), "WM_DELETE_WINDOW", command([this] { close(); })});
  // <Destroy> reaches the toplevel's binding for each of its children too.
  destroyed_binding_ = ui::Binding::widget(interp_, top_.path(), "<Destroy>", [this](const std::string& widget) {
    if (widget == top_.path() && !closed_) {
      closed_ = true;
      on_destroyed();
    }
    return ui::Flow::proceed;
  });
}

ToolWindow::~ToolWindow() { destroy_window(); }

void ToolWindow::destroy_window() {
  // Gone already, or going from here: no virtual call from a destructor.
  destroyed_binding_ = ui::Binding();
  closed_ = true;
  top_.destroy();
}

void ToolWindow::close() { top_.destroy(); }

void ToolWindow::bring_to_front() {
  if (closed_) return;
  interp_.call({"wm", "deiconify", top_.path()});
  interp_.call({"raise", top_.path()});
  // Forced: the teacher asked for this window from another one, so the
  // focus moves even where the window manager would leave it there.
  const ui::TclObj last = interp_.call({"focus", "-lastfor", top_.path()});
  interp_.call({"focus", "-force", last});
}

ui::TclObj ToolWindow::command(std::function<void()> action) {
  commands_.push_back(std::make_unique<ui::Command>(interp_, std::move(action)));
  return commands_.back()->name_obj();
}

ui::TclObj ToolWindow::command(ui::Command::Handler handler) {
  commands_.push_back(std::make_unique<ui::Command>(interp_, std::move(handler)));
  return commands_.back()->name_obj();
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace deskmora
