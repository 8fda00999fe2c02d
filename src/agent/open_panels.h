// The panels a system's StudentSurface has open, by id and with their kind,
// whatever its Panel type (set_text(), raise()).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "agent/student_surface.h"

namespace agent {

template <typename Panel>
class OpenPanels {
 public:
  void open(PanelId id, PanelKind kind, std::unique_ptr<Panel> panel) { panels_[id] = {kind, std::move(panel)}; }
  void set_text(PanelId id, const std::string& text) {
    if (auto p = panels_.find(id); p != panels_.end()) p->second.panel->set_text(text);
  }
  void close(PanelId id) { panels_.erase(id); }

  // Raises those of `kind` in the order they opened: the newest on top.
  void raise(PanelKind kind) {
    for (auto& [id, shown] : panels_)
      if (shown.kind == kind) shown.panel->raise();
  }
  // The first panel, in the order they opened, for which `test` is true.
  template <typename Test>
  Panel* first_that(Test test) const {
    for (const auto& [id, shown] : panels_)
      if (test(*shown.panel)) return shown.panel.get();
    return nullptr;
  }

 private:
  struct Shown {
    PanelKind kind;
    std::unique_ptr<Panel> panel;
  };
  std::map<PanelId, Shown> panels_;  // ids grow: in the order they opened
};

}  // namespace agent
