#include "console/app/classroom/batch_runner.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include "console/app/classroom/background.h"

namespace deskmora {

namespace {

// One target's outcome: nothing for a success, else the failure's text.
using TargetOutcome = std::optional<std::string>;

}  // namespace

BatchOutcome run_batch(const std::vector<DeviceRecord>& targets, const std::string& access_key_hash,
                       const DeviceOperation& operation, const ShutdownSignal& closing) {
  BatchOutcome outcome;
  // Its shared lane is never used: one thread for it. Its tasks stop with
  // the console, so its transfers are cut like those of the main pool.
  ThreadPool pool(std::clamp<std::size_t>(targets.size(), 1, BATCH_THREADS), "Batch", 1, &closing);
  std::vector<std::future<TargetOutcome>> outcomes;
  outcomes.reserve(targets.size());
  for (const DeviceRecord& target : targets) {
    auto promise = std::make_shared<std::promise<TargetOutcome>>();
    outcomes.push_back(promise->get_future());
    pool.submit([promise, &target, &access_key_hash, &operation] {
      // Every task runs, so every target gets its outcome; one whose request
      // would start after the close is only marked.
      if (ThreadPool::current_pool_stopping()) {
        promise->set_value(std::string(CONSOLE_CLOSED_TEXT));
        return;
      }
      try {
        promise->set_value(batch_reply_failure(operation(target, access_key_hash)));
      } catch (const std::exception& error) {
        // A transfer cut by the close fails with the client's own words;
        // the teacher's record says why it really ended.
        promise->set_value(std::string(ThreadPool::current_pool_stopping() ? CONSOLE_CLOSED_TEXT : error.what()));
      } catch (...) {
        promise->set_value(std::string(ThreadPool::current_pool_stopping() ? CONSOLE_CLOSED_TEXT : BATCH_FAILED_TEXT));
      }
    });
  }
  // Taken in target order, each waited for; the pool goes only once every
  // request has ended (its end would drop requests still queued).
  for (std::size_t i = 0; i < targets.size(); ++i) {
    TargetOutcome failure = outcomes[i].get();
    if (failure) {
      outcome.failures.emplace_back(targets[i].computer_name, std::move(*failure));
    } else {
      outcome.successes.push_back(targets[i].computer_name);
    }
  }
  return outcome;
}

BatchRunner::BatchRunner(ThreadPool& workers, UiEventBus& events) : workers_(workers), events_(events) {}

bool BatchRunner::submit(LogAction action, std::string label, std::vector<DeviceRecord> targets,
                         std::string access_key_hash, DeviceOperation operation) {
  const std::size_t count = targets.size();
  auto batch = std::make_shared<BatchResultEvent>();
  batch->action = action;
  batch->label = std::move(label);
  batch->targets = std::move(targets);
  const bool submitted = run_in_background(
      workers_, events_,
      [batch, access_key_hash = std::move(access_key_hash), operation = std::move(operation),
       &closing = workers_.stop_signal()]() -> UiEvent {
        BatchResultEvent result = *batch;
        result.outcome = run_batch(result.targets, access_key_hash, operation, closing);
        return result;
      },
      [batch](std::string error) -> UiEvent {
        // Nothing below run_batch throws; should it, every target counts as
        // failed with the reason, so the teacher still gets the report.
        BatchResultEvent result = *batch;
        for (const DeviceRecord& target : result.targets) result.outcome.failures.emplace_back(target.computer_name, error);
        return result;
      },
      BATCH_FAILED_TEXT);
  if (submitted) {
    ++batches_;
    computers_ += count;
  }
  return submitted;
}

void BatchRunner::finished(const BatchResultEvent& result) {
  if (batches_ > 0) --batches_;
  computers_ -= std::min(computers_, result.targets.size());
}

}  // namespace deskmora
