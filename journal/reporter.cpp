#include "journal/reporter.h"

#include <chrono>
#include <utility>

#include "core/errors.h"

namespace corv::journal {

DiagnosticReporter::DiagnosticReporter(std::string installation, Transport transport, std::string version,
                                       bool start_worker, RetryWait retry_wait)
    : installation_(std::move(installation)),
      transport_(std::move(transport)),
      version_(std::move(version)),
      retry_wait_(retry_wait ? std::move(retry_wait) : RetryWait([](double seconds, const OneShotEvent& closed) {
        return closed.wait_for(seconds);
      })) {
  if (start_worker) thread_ = std::thread([this] { worker(); });
}

DiagnosticReporter::~DiagnosticReporter() {
  close();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void DiagnosticReporter::drain_queue() {
  std::lock_guard<std::mutex> guard(queue_mutex_);
  queue_.clear();
}

void DiagnosticReporter::identify(const std::string& token) {
  std::lock_guard<std::mutex> guard(lock_);
  if (token == token_) return;
  token_ = token;
  drain_queue();
}

bool DiagnosticReporter::submit(const Json& event) {
  std::lock_guard<std::mutex> guard(lock_);
  if (token_.empty() || closed_.is_set()) return false;
  {
    std::lock_guard<std::mutex> queue_guard(queue_mutex_);
    if (queue_.size() >= QUEUE_CAPACITY) {
      ++dropped_;
      return false;
    }
    queue_.push_back(Entry{token_, event});
  }
  queue_changed_.notify_one();
  return true;
}

bool DiagnosticReporter::take(Entry& entry) {
  std::unique_lock<std::mutex> guard(queue_mutex_);
  // close() notifies this wait too, so the poll period bounds nothing but a
  // missed wake-up.
  queue_changed_.wait_for(guard, std::chrono::duration<double>(POLL_SECONDS),
                          [this] { return !queue_.empty() || closed_.is_set(); });
  if (queue_.empty()) return false;
  entry = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

Json DiagnosticReporter::batch(const Json& event) const {
  Json body = Json::object();
  body["installation"] = installation_;
  body["version"] = version_;
  body["events"] = Json::array({event});
  return body;
}

void DiagnosticReporter::worker() {
  while (!closed_.is_set()) {
    Entry entry;
    if (!take(entry)) continue;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
      {
        // Checked before every attempt, so no attempt starts under an
        // identity that has been replaced since the entry was queued.
        std::lock_guard<std::mutex> guard(lock_);
        if (entry.token != token_) break;
      }
      if (closed_.is_set()) return;
      try {
        transport_(std::string(ACTION), batch(entry.event), entry.token, closed_);
        break;
      } catch (const PermissionError&) {
        break;  // the service refused this identity: retrying cannot help
      } catch (const ValueError&) {
        break;  // the request or reply is malformed: retrying cannot help
      } catch (...) {
        // A passing failure; nothing may escape this thread.
        if (attempt == ATTEMPTS - 1) break;
        if (retry_wait_(RETRY_WAIT_SECONDS, closed_)) return;
      }
    }
  }
}

void DiagnosticReporter::close() {
  closed_.set();
  identify(std::string());
  {
    // Taken and released so that a worker between its predicate test and its
    // wait cannot miss the notification below.
    std::lock_guard<std::mutex> guard(queue_mutex_);
  }
  queue_changed_.notify_all();
}

std::size_t DiagnosticReporter::dropped() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}

std::vector<DiagnosticReporter::Entry> DiagnosticReporter::queued() const {
  std::lock_guard<std::mutex> guard(queue_mutex_);
  return {queue_.begin(), queue_.end()};
}

}  // namespace corv::journal
