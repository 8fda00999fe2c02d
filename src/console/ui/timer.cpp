#include "console/ui/timer.h"

#include <exception>

#include "console/log/log.h"

namespace deskmora::ui {

namespace {

void run_reporting(const std::function<void()>& action, const char* what) {
  try {
    action();
  } catch (const std::exception& error) {
    logging::report(std::string(what) + " failed: " + error.what());
  } catch (...) {
    logging::report(std::string(what) + " failed");
  }
}

class TclTimers final : public TimerScheduler {
 public:
  Token schedule(int delay_ms, Callback callback, void* data) override {
    return Tcl_CreateTimerHandler(delay_ms, callback, data);
  }
  void cancel(Token token) override { Tcl_DeleteTimerHandler(static_cast<Tcl_TimerToken>(token)); }
};

}  // namespace

TimerScheduler& tcl_timers() {
  static TclTimers timers;
  return timers;
}

void Timer::start(int delay_ms, std::function<void()> action) {
  cancel();
  action_ = std::move(action);
  token_ = scheduler_->schedule(delay_ms < 0 ? 0 : delay_ms, &Timer::fire, this);
}

void Timer::cancel() {
  if (token_ != nullptr) {
    scheduler_->cancel(token_);
    token_ = nullptr;
  }
  action_ = nullptr;
}

void Timer::fire(void* data) {
  auto* self = static_cast<Timer*>(data);
  self->token_ = nullptr;
  // Moved out first: the action may restart this timer, or destroy its owner.
  std::function<void()> action = std::move(self->action_);
  self->action_ = nullptr;
  if (!action) return;
  try {
    action();
  } catch (const std::exception& error) {
    logging::report(std::string("timer failed: ") + error.what());
  } catch (...) {
    logging::report("timer failed");
  }
}

namespace {

struct PostedEvent {
  Tcl_Event header;
  std::function<void()>* action;
};

int run_posted(Tcl_Event* event, int) {
  auto* posted = reinterpret_cast<PostedEvent*>(event);
  std::unique_ptr<std::function<void()>> action(posted->action);
  run_reporting(*action, "handed-off work");
  return 1;  // handled: Tcl frees the event
}

}  // namespace

void post_to_thread(Tcl_ThreadId target, std::function<void()> action) {
  // Tcl ckallocs and ckfrees the event itself, so it carries only a pointer
  // to the heap-held action, which the handler deletes.
  auto* event = reinterpret_cast<PostedEvent*>(ckalloc(sizeof(PostedEvent)));
  event->header.proc = &run_posted;
  event->header.nextPtr = nullptr;
  event->action = new std::function<void()>(std::move(action));
  Tcl_ThreadQueueEvent(target, &event->header, TCL_QUEUE_TAIL);
  // Without the alert the target may sleep in its notifier for a second or more.
  Tcl_ThreadAlert(target);
}

}  // namespace deskmora::ui
