// The activity history: the newest 300 entries of the activity log, newest
// first, read once when the window opens. A log that is missing or can't be
// read gives an empty table; bad lines are left out.
#pragma once

#include "console/app/tools/tool_window.h"

namespace deskmora {

class AuditHistoryWindow : public ToolWindow {
 public:
  explicit AuditHistoryWindow(ConsoleContext& context);
  ~AuditHistoryWindow() override;

  ui::Widget table() const { return table_; }

 private:
  ui::Widget table_;
};

}  // namespace deskmora
