#include "app/session_access.h"

#include "sessions/auto_name.h"
#include "sessions/auto_retry.h"
#include "sessions/close_reopen.h"
#include "sessions/relist_loop.h"

namespace corv::app {

void set_stop_hook(sessions::ClickSession& session, sessions::StopHook hook) {
  session.on_stop = std::move(hook);
}

void set_stop_keys(sessions::ClickSession& session, const std::vector<int>& keys) {
  session.stop_keys = keys;
}

std::vector<int> session_stop_keys(const sessions::ClickSession& session) { return session.stop_keys; }
bool session_active(const sessions::ClickSession& session) { return session.active; }
std::int64_t session_count(const sessions::ClickSession& session) { return session.count; }
std::string session_reason(const sessions::ClickSession& session) { return session.reason; }

RunView read_run(const sessions::ClickSession& session) {
  RunView run;
  run.active = session.active;
  run.count = session.count;
  run.reason = session.reason;
  run.pickup_mode = session.pickup_mode;
  run.break_until = session.break_until;
  run.breaks_enabled = session.break_config.enabled;
  run.slow_enabled = session.break_config.slow_enabled;
  run.next_break = session.next_break;
  run.current_rate = session.current_rate;
  run.base_rate = session.base_rate;
  run.reopen = session.reopen != nullptr;
  if (session.loop) run.loop_stage = session.loop->stage;
  if (session.auto_name) {
    run.state.name_stage = session.auto_name->stage;
    run.state.name_done = session.auto_name->done;
  }
  if (session.auto_retry) {
    run.state.retries = session.auto_retry->retries;
    run.state.cooldown = session.auto_retry->cooldown;
  }
  if (run.loop_stage) run.state.loop_stage = *run.loop_stage;
  return run;
}

journal::RunSnapshot run_counters(const sessions::ClickSession& session) {
  journal::RunSnapshot run;
  run.clicks = session.count;
  run.now = session.clock();
  run.started = session.started;
  run.retries = session.auto_retry ? session.auto_retry->retries : 0;
  run.rate = session.current_rate;
  return run;
}

settings::Json restock_ms(const sessions::ClickSession& session) {
  settings::Json out = settings::Json::object();
  for (const auto& [name, ms] : session.restock_timings()) out[name] = ms;
  return out;
}

void fill_event_run(const sessions::ClickSession& session, journal::EventSnapshot& snapshot) {
  snapshot.active = session.active;
  snapshot.clicks = session.count;
  snapshot.started = session.started;
  snapshot.now = session.clock();
  if (session.started != 0) snapshot.current_rate = session.current_rate;
  if (session.auto_name) {
    snapshot.name = journal::NameHandlerState{session.auto_name->stage, session.auto_name->done,
                                              session.auto_name->hits};
  }
  if (session.auto_retry) {
    snapshot.retry = journal::RetryHandlerState{session.auto_retry->retries, session.auto_retry->hits,
                                                session.auto_retry->cooldown};
  }
  if (session.loop) snapshot.loop = journal::LoopHandlerState{session.loop->stage, session.loop->cycles};
}

}  // namespace corv::app
