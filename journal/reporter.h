// The diagnostics sender. The window thread hands finished events to
// `submit`, which never waits; one thread of the reporter's own takes them
// from a bounded queue and gives each, alone in its batch, to the injected
// transport, with a few retries. Events belong to the identity that was
// current when they were submitted and are never sent under another one.
// Nothing that goes wrong here is shown, logged or raised: lost events are
// simply lost. The identity token lives only in memory.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "journal/one_shot_event.h"
#include "journal/transport.h"

namespace corv::journal {

// The pause between two attempts: asked to wait `seconds` for `closed`, it
// returns true when the reporter closed meanwhile. Tests shorten or observe
// the pause through this; the default waits on `closed` for the full time.
using RetryWait = std::function<bool(double seconds, const OneShotEvent& closed)>;

class DiagnosticReporter {
 public:
  static constexpr std::size_t QUEUE_CAPACITY = 128;
  static constexpr int ATTEMPTS = 3;
  // How long the worker waits for an entry before it looks at `closed` again.
  static constexpr double POLL_SECONDS = 0.25;
  static constexpr double RETRY_WAIT_SECONDS = 10.0;
  static constexpr std::string_view ACTION = "diagnostics";

  struct Entry {
    std::string token;
    Json event;
  };

  // `version` is the running release written into every batch. With
  // `start_worker` false nothing is sent until someone runs `worker`.
  DiagnosticReporter(std::string installation, Transport transport, std::string version, bool start_worker = true,
                     RetryWait retry_wait = {});
  // Closes the reporter and joins its own thread, so that none outlives
  // it; a transport call under way gives up once it sees the close.
  ~DiagnosticReporter();
  DiagnosticReporter(const DiagnosticReporter&) = delete;
  DiagnosticReporter& operator=(const DiagnosticReporter&) = delete;

  // Makes `token` the current identity; a change discards every queued entry.
  void identify(const std::string& token);
  // Queues the event under the current identity without waiting. False
  // without an identity, after close, or when the queue is full (counted in
  // `dropped`).
  bool submit(const Json& event);
  // The sender loop; returns once the reporter is closed.
  void worker();
  // Ends reporting for good: clears the identity, discards the queue and
  // tells the sender, and a transport call under way, to stop. Returns at
  // once, without waiting for either.
  void close();

  // {"installation", "version", "events": [event]}: the body of one send.
  Json batch(const Json& event) const;

  std::size_t dropped() const;
  bool closed() const { return closed_.is_set(); }
  // A copy of the waiting entries, oldest first.
  std::vector<Entry> queued() const;

 private:
  bool take(Entry& entry);
  void drain_queue();

  const std::string installation_;
  const Transport transport_;
  const std::string version_;
  const RetryWait retry_wait_;

  // The queue is guarded by its own mutex so that the worker can wait on it
  // without holding `lock_`. Lock order: `lock_`, then `queue_mutex_`.
  mutable std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<Entry> queue_;

  OneShotEvent closed_;

  mutable std::mutex lock_;  // guards token_ and dropped_
  std::string token_;
  std::size_t dropped_ = 0;

  std::thread thread_;
};

}  // namespace corv::journal
