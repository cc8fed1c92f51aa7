#include "tk/scheduler.h"

#include <algorithm>
#include <exception>
#include <string>

namespace corv::tk {

struct TclScheduler::Pending {
  TclScheduler* owner;
  std::uint64_t id;
  Tcl_TimerToken token = nullptr;
  std::function<void()> fn;
};

TclScheduler::TclScheduler(Interp interp) : interp_(std::move(interp)) {}

TclScheduler::~TclScheduler() {
  for (auto& [id, pending] : pending_) Tcl_DeleteTimerHandler(pending->token);
}

std::uint64_t TclScheduler::after(int ms, std::function<void()> fn) {
  std::uint64_t id = next_id_++;
  auto pending = std::make_unique<Pending>(Pending{this, id, nullptr, std::move(fn)});
  pending->token = Tcl_CreateTimerHandler(std::max(ms, 0), &TclScheduler::fire, pending.get());
  pending_.emplace(id, std::move(pending));
  return id;
}

void TclScheduler::cancel(std::uint64_t id) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  Tcl_DeleteTimerHandler(found->second->token);
  pending_.erase(found);
}

void TclScheduler::fire(ClientData data) {
  auto* pending = static_cast<Pending*>(data);
  TclScheduler* owner = pending->owner;
  // Forget the timer before it runs, so cancelling its own id is a no-op.
  auto found = owner->pending_.find(pending->id);
  std::function<void()> fn = std::move(found->second->fn);
  owner->pending_.erase(found);
  try {
    fn();
  } catch (const std::exception& e) {
    owner->interp_.report(std::string(kHandlerFailed) + e.what());
  } catch (...) {
    owner->interp_.report(std::string(kHandlerFailed) + "unknown exception");
  }
}

ManualScheduler::ManualScheduler(ErrorReporter reporter) : reporter_(std::move(reporter)) {}

std::uint64_t ManualScheduler::after(int ms, std::function<void()> fn) {
  std::uint64_t id = next_id_++;
  std::int64_t due = now_ + std::max(ms, 0);
  queue_.emplace(std::make_pair(due, id), std::move(fn));
  due_of_.emplace(id, due);
  return id;
}

void ManualScheduler::cancel(std::uint64_t id) {
  auto found = due_of_.find(id);
  if (found == due_of_.end()) return;
  queue_.erase({found->second, id});
  due_of_.erase(found);
}

void ManualScheduler::advance(int ms) {
  const std::int64_t end = now_ + std::max(ms, 0);
  while (!queue_.empty() && queue_.begin()->first.first <= end) {
    auto first = queue_.begin();
    now_ = std::max(now_, first->first.first);
    std::function<void()> fn = std::move(first->second);
    due_of_.erase(first->first.second);
    queue_.erase(first);
    if (!reporter_) {
      fn();
      continue;
    }
    try {
      fn();
    } catch (const std::exception& e) {
      reporter_(std::string(kHandlerFailed) + e.what());
    } catch (...) {
      reporter_(std::string(kHandlerFailed) + "unknown exception");
    }
  }
  now_ = end;
}

}  // namespace corv::tk
