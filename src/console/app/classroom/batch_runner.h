// Classroom commands to many computers at once (message, lock, unlock,
// restart, shutdown): one background task per batch, which asks every target
// through a pool of its own of at most 12 threads and reports once, with the
// outcomes in target order. Nothing is retried; when the console closes, no
// request of a batch starts any more and those in flight are cut, each
// counted as failed with CONSOLE_CLOSED_TEXT.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "console/app/classroom/command_replies.h"
#include "console/app/classroom/ui_event_bus.h"
#include "console/app/classroom/ui_events.h"
#include "console/concurrency/thread_pool.h"
#include "console/model/device_record.h"
#include "lan_protocol/json_value.h"

namespace deskmora {

// The most requests of one batch in flight at once.
inline constexpr std::size_t BATCH_THREADS = 12;

// A target whose request never started, or was cut, because the console
// closed: it never got the command, so it is never counted a success.
inline constexpr const char* CONSOLE_CLOSED_TEXT = "ปิดโปรแกรมควบคุมก่อนเครื่องนี้ตอบกลับ";

// One target's request: the agent's reply map, or a throw.
using DeviceOperation =
    std::function<lan_protocol::Object(const DeviceRecord& device, const std::string& access_key_hash)>;

// Runs `operation` for every target (not empty) on min(targets, 12) threads
// of its own and collects the outcomes in target order; blocks until all
// have answered or failed. Once `closing` is raised the requests not started
// are not sent and those under way end within a poll step of the transfer.
BatchOutcome run_batch(const std::vector<DeviceRecord>& targets, const std::string& access_key_hash,
                       const DeviceOperation& operation, const ShutdownSignal& closing);

class BatchRunner {
 public:
  // Each result is drained as soon as it is queued: the teacher waits for it.
  BatchRunner(ThreadPool& workers, UiEventBus& events);

  // Sends a batch on a worker with the targets and the key hash as they are
  // now; its BatchResultEvent comes when every target has answered, or at
  // once when the pool shuts down (the console closing) mid-way. False
  // (nothing sent) when the pool takes no more work.
  bool submit(LogAction action, std::string label, std::vector<DeviceRecord> targets,
              std::string access_key_hash, DeviceOperation operation);
  // A batch's result was taken off the queue.
  void finished(const BatchResultEvent& result);

  // Batches sent whose results have not been handled, and their computers.
  int batches_under_way() const { return batches_; }
  std::size_t computers_under_way() const { return computers_; }

 private:
  ThreadPool& workers_;
  UiEventBus& events_;
  int batches_ = 0;
  std::size_t computers_ = 0;
};

}  // namespace deskmora
