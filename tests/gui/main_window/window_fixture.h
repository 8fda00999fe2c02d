// A fixture that builds the real main window on Tk, over a private data
// directory, with discovery replaced by a recorder so no packet is sent.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/app/main_window.h"
#include "support/gui_harness.h"

namespace deskmora::testing {

struct DiscoveryCall {
  std::string access_key_hash;  // config_data's at the time of the call
  std::string summary;          // summary_var's at the time of the call
  std::chrono::steady_clock::time_point when;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    window.reset();
    interp.reset();
  }

  // Writes config.json before the window reads it.
  void store_config(const TeacherConfig& config) { save_config(config); }

  void open_window() {
    interp = make_tk_interp();
    Deskmora::Hooks hooks;
    hooks.refresh_discovery = [this] {
      discovery_calls.push_back({window->config_data.access_key_hash, window->summary_var.get(),
                                 std::chrono::steady_clock::now()});
    };
    hooks.after_layout = [this] { layouts.push_back(std::chrono::steady_clock::now()); };
    // No screen request may leave the test for a computer a test put in.
    hooks.fetch_screen = [](const DeviceRecord&, const std::string&, int, int) -> std::string {
      throw std::runtime_error("no network in these tests");
    };
    started = std::chrono::steady_clock::now();
    window = std::make_unique<Deskmora>(*interp, hooks);
  }

  // The usual start: a stored key, so no prompt holds the event loop.
  void open_window_with_key() {
    TeacherConfig config;
    config.access_key_hash = "ef797c8118f02dfb649607dd5d3f8c7623048c9c063d532cc95c5ed7a898a64f";
    store_config(config);
    open_window();
  }

  std::string read_config_file() const {
    std::ifstream in(data.data_dir() / "config.json", std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::string tk(std::initializer_list<ui::TclObj> words) { return tcl(*interp, words); }

  TempDataDir data;
  std::unique_ptr<ui::Interp> interp;
  std::unique_ptr<Deskmora> window;
  std::vector<DiscoveryCall> discovery_calls;
  std::vector<std::chrono::steady_clock::time_point> layouts;
  std::chrono::steady_clock::time_point started;
};

}  // namespace deskmora::testing
