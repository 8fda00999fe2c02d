/*
 * Turns each operation on a widget into one Tk command, built as a list of words and run by the
 * interpreter. A Widget holds just an interpreter pointer and a path, so copies name the same Tk
 * widget, and dropping the C++ object leaves that widget in place until it is destroyed in Tk.
 */
#include "console/ui/widget.h"

namespace deskmora::ui {

namespace {

void append_options(std::vector<TclObj>& words, const Options& options) {
  for (const auto& [name, value] : options) {
    words.emplace_back(name);
    words.push_back(value);
  }
}

}  // namespace

Widget Widget::create(std::string_view type, const Widget& parent, std::string_view name, const Options& options) {
  Widget widget(parent.interp(), parent.child_path(name));
  std::vector<TclObj> words{TclObj(type), TclObj(widget.path())};
  append_options(words, options);
  widget.interp().call(words);
  return widget;
}

std::string Widget::child_path(std::string_view name) const {
  // The root's path is itself the separator: "." and "text" give ".text", while ".a" and "text"
  // give ".a.text".
  return path_ == "." ? "." + std::string(name) : path_ + "." + std::string(name);
}

TclObj Widget::call(std::vector<TclObj> words) const {
  words.insert(words.begin(), TclObj(path_));
  return interp_->call(words);
}

void Widget::configure(const Options& options) const {
  std::vector<TclObj> words{TclObj(path_), TclObj("configure")};
  append_options(words, options);
  interp_->call(words);
}

std::string Widget::cget(std::string_view option) const {
  return to_utf8(interp_->call({path_, "cget", TclObj(option)}).get());
}

void Widget::pack(const Options& options) const {
  std::vector<TclObj> words{TclObj("pack"), TclObj(path_)};
  append_options(words, options);
  interp_->call(words);
}

void Widget::grid(const Options& options) const {
  std::vector<TclObj> words{TclObj("grid"), TclObj(path_)};
  append_options(words, options);
  interp_->call(words);
}

std::string Widget::winfo(std::string_view what) const {
  return to_utf8(interp_->call({"winfo", TclObj(what), path_}).get());
}

bool Widget::exists() const {
  // A default-constructed Widget has no interpreter; this method and destroy() accept one, while
  // the others that run a command need valid() to hold.
  if (interp_ == nullptr) return false;
  try {
    return interp_->call({"winfo", "exists", path_}).str() == "1";
  } catch (const TclError&) {
    return false;  // Tk itself is gone with the root window
  }
}

void Widget::destroy() const {
  if (interp_ != nullptr) interp_->try_call({"destroy", path_});
}

}  // namespace deskmora::ui
