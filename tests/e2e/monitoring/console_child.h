// The real console binary as a child process, and a watcher that reads (and
// drives) its window over Tk's send on a private display; for the end-to-end
// tests and the measuring programs that need the whole process (its exit).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <tcl.h>

#include "console/ui/interp.h"
#include "tools/agent_sim/launcher/sim_process.h"

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::string console_binary() { return std::string(DESKMORA_BUILD_DIR) + "/deskmora"; }

inline constexpr const char* ALLOW_SEND = "DESKMORA_TEST_ALLOW_SEND=1";

// A child process with LOCALAPPDATA set, PROGRAMDATA and
// DESKMORA_TEST_ALLOW_SEND unset, then `extra_env`; the rest of the
// environment (DISPLAY) as ours.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& local_app_data, const std::string& stderr_path,
        const std::vector<std::string>& extra_env = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      if (entry.rfind("LOCALAPPDATA=", 0) == 0 || entry.rfind("PROGRAMDATA=", 0) == 0 ||
          entry.rfind("DESKMORA_TEST_ALLOW_SEND=", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("LOCALAPPDATA=" + local_app_data);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  pid_t pid() const { return pid_; }
  // Waits for the exit status, at most `timeout`; -1 when it did not end.
  int wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (pid_ > 0 && Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (wait_exit(3s) == -1 && pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

struct CardView {
  std::string meta;    // "LAB-PC01 • ..." names the computer
  std::string status;  // the status line
  bool picture = false;
  bool in_view = false;  // some of it lies in the scrolled view
};

struct ConsoleView {
  std::string summary;
  std::vector<CardView> cards;
};

// Reads the console's summary line and cards through Tk's send. Its own
// interpreter keeps send only because the fixture allows it.
class ConsoleWatcher {
 public:
  ConsoleWatcher() : interp_(deskmora::ui::Interp::create_tk("DeskmoraE2E")) {
    interp_->call({"wm", "withdraw", "."});
  }

  // The console to read: the process `pid`, among whatever else runs on
  // the display.
  void watch(pid_t pid) {
    console_pid_ = pid;
    app_.clear();
  }

  // The name of the application on the display that answers send as the
  // process `pid`; empty when none does.
  std::string app_answering_as(pid_t pid) {
    deskmora::ui::TclObj interps = interp_->call({"winfo", "interps"});
    int count = std::stoi(text({"llength", interps}));
    for (int i = 0; i < count; ++i) {
      std::string name = text({"lindex", interps, i});
      try {
        if (text({"send", name, "pid"}) == std::to_string(pid)) return name;
      } catch (const std::exception&) {
        // gone meanwhile, or not a Tk application that answers
      }
    }
    return {};
  }

  bool has_xdotool() { return !text({"auto_execok", "xdotool"}).empty(); }

  // Whether `pid` has mapped its main window (seen through xdotool, which
  // needs no send).
  bool main_window_mapped(pid_t pid) {
    return interp_->try_call({"exec", "xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                              "^Quorvane Deskmora"});
  }

  // Runs `script` in the console and returns its result; nothing when the
  // console is not (yet) there or the script failed.
  std::optional<std::string> run(const std::string& script) {
    if (app_.empty() && !find_app()) return std::nullopt;
    try {
      return text({"send", app_, script});
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  // Runs `script` in the console without waiting for it (a script that ends
  // the console never answers).
  bool run_async(const std::string& script) {
    if (app_.empty() && !find_app()) return false;
    // From the console's event loop, not from Tk's send handler: that runs
    // every request it finds in one read of the property in turn, so a
    // script that opens a dialog (its own event loop until it is answered)
    // would hold back a query sent right after it, which then waits for
    // ever for its answer. With few cores the console often reads both at
    // once.
    const deskmora::ui::TclObj later = deskmora::ui::TclObj::list({"after", "0", script});
    // The request waits in Xlib's buffer until something flushes it.
    return interp_->try_call({"send", "-async", app_, later}) && interp_->try_call({"update"});
  }

  // Scrolls the console's card view, as its scroll bar does.
  bool scroll_to(const char* fraction) {
    if (app_.empty() && !find_app()) return false;
    return interp_->try_call({"send", app_, deskmora::ui::TclObj::list({".cards.view", "yview", "moveto", fraction})});
  }

  std::optional<ConsoleView> look() {
    if (app_.empty() && !find_app()) return std::nullopt;
    static const char* script =
        "set rows {}\n"
        "set top [.cards.view canvasy 0]\n"
        "set bottom [expr {$top + [winfo height .cards.view]}]\n"
        "foreach c [winfo children .cards.view.content] {\n"
        "  if {![winfo exists $c.status]} continue\n"
        "  set y [winfo y $c]\n"
        "  set seen [expr {[winfo manager $c] eq \"grid\" && $y + [winfo height $c] > $top && $y < $bottom}]\n"
        // The waiting text stands over an empty image (-compound center);
        // only a screen picture is shown alone.
        "  set picture [expr {[$c.picture cget -compound] eq \"none\" ? [$c.picture cget -image] : \"\"}]\n"
        "  lappend rows [list [$c.meta cget -text] [$c.status cget -text] $picture $seen]\n"
        "}\n"
        "list [.controls.summary cget -text] $rows\n";
    try {
      deskmora::ui::TclObj reply = interp_->call({"send", app_, script});
      ConsoleView view;
      view.summary = text({"lindex", reply, 0});
      deskmora::ui::TclObj rows = interp_->call({"lindex", reply, 1});
      int count = std::stoi(text({"llength", rows}));
      for (int i = 0; i < count; ++i) {
        deskmora::ui::TclObj row = interp_->call({"lindex", rows, i});
        view.cards.push_back({text({"lindex", row, 0}), text({"lindex", row, 1}), !text({"lindex", row, 2}).empty(),
                              text({"lindex", row, 3}) == "1"});
      }
      return view;
    } catch (const std::exception&) {
      return std::nullopt;  // the console is still building its window
    }
  }

 private:
  // By process, not by name: other tests' consoles may share the display,
  // and this watcher's own name starts with "deskmora" too.
  bool find_app() {
    if (console_pid_ <= 0) return false;
    app_ = app_answering_as(console_pid_);
    return !app_.empty();
  }
  std::string text(std::initializer_list<deskmora::ui::TclObj> words) {
    return deskmora::ui::to_utf8(interp_->call(words).get());
  }

  std::unique_ptr<deskmora::ui::Interp> interp_;
  pid_t console_pid_ = -1;
  std::string app_;
};

}  // namespace e2e
