// Widgets as small value types that hold their path. Options are name/value
// pairs of Tcl objects, so no value is ever parsed as script.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/ui/interp.h"

namespace deskmora::ui {

using Option = std::pair<std::string, TclObj>;
using Options = std::vector<Option>;

class Widget {
 public:
  Widget() = default;
  Widget(Interp& interp, std::string path) : interp_(&interp), path_(std::move(path)) {}

  // The root window ".".
  static Widget root(Interp& interp) { return Widget(interp, "."); }
  // Makes a widget of Tk command `type` (e.g. "frame", "ttk::combobox") as
  // child `name` of `parent`.
  static Widget create(std::string_view type, const Widget& parent, std::string_view name,
                       const Options& options = {});

  const std::string& path() const { return path_; }
  Interp& interp() const { return *interp_; }
  bool valid() const { return interp_ != nullptr; }
  std::string child_path(std::string_view name) const;

  // `path subcommand args...`, e.g. call({"invoke"}).
  TclObj call(std::vector<TclObj> words) const;
  void configure(const Options& options) const;
  std::string cget(std::string_view option) const;
  void pack(const Options& options = {}) const;
  void grid(const Options& options = {}) const;
  // `winfo <what> path`, e.g. winfo("ismapped").
  std::string winfo(std::string_view what) const;
  bool exists() const;
  void destroy() const;

 private:
  Interp* interp_ = nullptr;
  std::string path_;
};

}  // namespace deskmora::ui
