// The end of the console's background work, tied to the entry point's scope:
// declared after everything a worker task can reach (the window, the
// context, the queue, the network), it goes first, so nothing a task uses
// is destroyed while the task may still run.
#pragma once

#include "console/app/context/console_context.h"

namespace deskmora {

class BackgroundEnd {
 public:
  explicit BackgroundEnd(ConsoleContext& context) : context_(context) {}
  // Raises the console's closing signal (already up after the window's
  // close), waits for the workers, then writes the activity-log line of
  // every batch whose result the window did not handle. Never throws.
  ~BackgroundEnd();
  BackgroundEnd(const BackgroundEnd&) = delete;
  BackgroundEnd& operator=(const BackgroundEnd&) = delete;

 private:
  ConsoleContext& context_;
};

}  // namespace deskmora
