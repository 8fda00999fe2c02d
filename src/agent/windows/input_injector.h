// The teacher's input on the Windows desktop through SendInput: pointer moves
// within a monitor (absolute, on the virtual desktop), buttons, wheel turns,
// keys by their keysym names (key_names.h), and typed characters as
// KEYEVENTF_UNICODE, so Thai arrives whatever layout the student has. It
// remembers what it holds down, so a session's end can let everything go.
#pragma once

#include <mutex>
#include <set>

#include "agent/windows/frame_source.h"
#include "lan_protocol/json_value.h"

namespace agent::windows {

class InputInjector {
 public:
  InputInjector() = default;
  ~InputInjector();
  InputInjector(const InputInjector&) = delete;
  InputInjector& operator=(const InputInjector&) = delete;

  // Carries out one checked event (input_event_check.h) on `monitor`. A key
  // Windows has no virtual key for is skipped. Throws std::runtime_error
  // when the system refused the input (UIPI: the foreground window belongs
  // to a process above this one).
  void inject(const MonitorArea& monitor, const lan_protocol::Object& event);
  // Releases every key and button held down.
  void release_all();

 private:
  std::mutex lock_;
  std::set<unsigned> keys_down_;     // VK | 0x10000 when extended
  std::set<unsigned> buttons_down_;  // MOUSEEVENTF_*UP of each button held
};

}  // namespace agent::windows
