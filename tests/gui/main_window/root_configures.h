// Counts the main window's own <Configure> events (its size or place
// changed), so a test knows when the X server's answer to a geometry change
// has reached the window. Bound to the window's class tag, which only the
// root window carries, beside the window's own binding on ".".
#pragma once

#include "console/ui/events.h"
#include "console/ui/interp.h"

namespace deskmora::testing {

class RootConfigures {
 public:
  explicit RootConfigures(ui::Interp& interp)
      : binding_(ui::Binding::configure(interp, "Deskmora", [this](const ui::ConfigureEvent& event) {
          if (event.widget == ".") ++count_;
          return ui::Flow::proceed;
        })) {}

  int count() const { return count_; }

 private:
  int count_ = 0;
  ui::Binding binding_;
};

}  // namespace deskmora::testing
