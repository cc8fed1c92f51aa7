// The tests' and benchmarks' door into the run engine's private state: it
// puts a run or a handler into a state that no short script reaches (a
// restock burst, a name-result watch, a handler half-way through its stages)
// and reads what only a test asks about. Header-only; whoever includes it
// links the sessions module.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/types.h"
#include "sessions/click_session.h"
#include "sessions/close_reopen.h"
#include "sessions/relist_loop.h"
#include "sessions/stages.h"

namespace corv::testkit {

struct SessionProbe {
  // --- ClickSession

  static std::string& reason(sessions::ClickSession& session) { return session.run_.reason; }
  static void begin_restock(sessions::ClickSession& session) { session.begin_restock(); }
  static void record(sessions::ClickSession& session, std::string_view name, double time) {
    session.record(name, time);
  }
  // As after a submitted name: the watch for its outcome ends at `deadline`,
  // and its first own-store check is due at once.
  static void watch_name_result(sessions::ClickSession& session, double deadline) {
    session.name_result_.deadline = deadline;
    session.name_result_.next = 0;
    session.name_result_.owner_hits = 0;
  }
  static double name_result_deadline(const sessions::ClickSession& session) { return session.name_result_.deadline; }
  static int owner_hits(const sessions::ClickSession& session) { return session.name_result_.owner_hits; }

  // --- CloseReopen

  static sessions::ReopenStage& stage(sessions::CloseReopen& handler) { return handler.stage_; }
  static double& next(sessions::CloseReopen& handler) { return handler.next_; }
  static double& deadline(sessions::CloseReopen& handler) { return handler.deadline_; }
  // As if the confirmation had been recognised with this message sample.
  static void set_confirmation(sessions::CloseReopen& handler, desktop::Point header,
                               const desktop::PatchSample& sample) {
    handler.confirm_header_ = header;
    handler.confirm_sample_ = sample;
  }

  // --- RelistLoop

  static double& next(sessions::RelistLoop& loop) { return loop.next_; }
  static double& deadline(sessions::RelistLoop& loop) { return loop.deadline_; }
  static int& hits(sessions::RelistLoop& loop) { return loop.hits_; }
  static bool& selecting(sessions::RelistLoop& loop) { return loop.selecting_; }
  static std::optional<sessions::SalePoints>& sale_points(sessions::RelistLoop& loop) { return loop.sale_points_; }
  static void advance(sessions::RelistLoop& loop, sessions::RelistStage stage, double delay = 0.04,
                      double timeout = 3) {
    loop.advance(stage, delay, timeout);
  }
};

}  // namespace corv::testkit
