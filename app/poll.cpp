#include "app/poll.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>

#include "app/corv_app.h"
#include "core/errors.h"
#include "sessions/click_session.h"
#include "sessions/target.h"
#include "updates/fetch/identity.h"

namespace corv::app {

namespace {

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// printf-style formatting of one double, as the texts show rates.
std::string format_double(const char* format, double value) {
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, format, value);
  return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, 63)));
}

std::string stage_text(sessions::NameStage stage) { return std::string(sessions::stage_name(stage)); }
std::string stage_text(sessions::RelistStage stage) { return std::string(sessions::stage_name(stage)); }

// What a run record reads of the run, with a fresh reading of its clock.
journal::RunSnapshot run_counters(const sessions::ClickSession& session) {
  journal::RunSnapshot run;
  run.clicks = session.count();
  run.now = session.clock()();
  run.started = session.started();
  run.retries = session.auto_retry() ? session.auto_retry()->retries() : 0;
  run.rate = session.current_rate();
  return run;
}

// The restock timings as a stop record carries them: name to milliseconds.
Json restock_ms(const sessions::ClickSession& session) {
  Json out = Json::object();
  for (const auto& [name, ms] : session.restock_timings()) out[name] = ms;
  return out;
}

}  // namespace

RunView read_run(const sessions::ClickSession& session) {
  RunView run;
  run.active = session.active();
  run.count = session.count();
  run.reason = session.reason();
  run.pickup_mode = session.pickup_mode();
  run.break_until = session.break_until();
  run.breaks_enabled = session.break_config().enabled;
  run.slow_enabled = session.break_config().slow_enabled;
  run.next_break = session.next_break();
  run.current_rate = session.current_rate();
  run.base_rate = session.base_rate();
  run.reopen = session.reopen() != nullptr;
  if (const sessions::RelistLoop* loop = session.loop()) {
    run.loop_stage = stage_text(loop->stage());
    run.state.loop_stage = *run.loop_stage;
  }
  if (const sessions::AutoName* name = session.auto_name()) {
    run.state.name_stage = stage_text(name->stage());
    run.state.name_done = name->done();
  }
  if (const sessions::AutoRetry* retry = session.auto_retry()) {
    run.state.retries = retry->retries();
    run.state.cooldown = retry->cooldown();
  }
  return run;
}

// --- texts of one tick --------------------------------------------------------

std::string phase_text(const RunView& run) {
  std::string phase;
  if (run.active && run.break_until != 0) {
    phase = run.slow_enabled ? "SLOW BREAK" : "PAUSED BREAK";
  } else {
    phase = run.active ? "RUNNING" : "STOPPED";
  }
  if (run.active && run.reopen) phase = "CLOSING STORE";
  if (run.active && run.pickup_mode) phase = "PICKUP";
  if (run.active && run.loop_stage) phase = "LOOP: " + upper(*run.loop_stage);
  return phase;
}

std::string metric_text(const RunView& run, std::string_view phase) {
  if (run.active && run.pickup_mode) {
    return std::to_string(run.count) + " Z presses | PICKUP | " + format_double("%g", run.base_rate) + " presses/s";
  }
  std::string text = std::to_string(run.count) + " clicks sent | " + std::string(phase);
  if (run.active) text += " | " + format_double("%.1f", run.current_rate) + " attempts/s";
  return text;
}

std::string break_progress_text(const RunView& run, std::string_view phase, double now) {
  if (!run.active) return std::string(kNotRunning);
  if (!run.breaks_enabled) return std::string(kBreaksOff);
  if (run.break_until != 0) {
    double left = std::max(0.0, std::ceil(run.break_until - now));
    return std::string(phase) + ": " + std::to_string(static_cast<long long>(left)) + " seconds remaining.";
  }
  return "Next break after " + std::to_string(std::max<std::int64_t>(0, run.next_break - run.count)) +
         " more permit clicks.";
}

std::string live_status_text(const RunView& run) {
  return run.reason + " " + (run.pickup_mode ? "Z presses" : "Clicks sent") + ": " + std::to_string(run.count) + ".";
}

// --- the poll loop ----------------------------------------------------------------

void PollLoop::start() {
  timer_ = app_.after(kFirstPollMs, [this] { poll(); });
}

void PollLoop::stop() { app_.cancel(timer_); }

void PollLoop::poll() {
  if (app_.closed()) return;
  timer_.reset();
  std::optional<int> next;
  std::optional<std::string> failure;
  try {
    next = tick();
  } catch (const std::exception& error) {
    // Copied first: stopping may replace whatever the text lives in.
    failure = error.what();
  } catch (...) {
    failure = std::string(sessions::kUnexpectedError);
  }
  if (failure) {
    const std::string note = app_.run().stop_with_reason(*failure);
    app_.hint().set(std::string(kStoppedPrefix) + *failure + note);
  }
  if (!next) next = app_.session().active() ? kActivePollMs : kIdlePollMs;
  rearm(*next);
}

void PollLoop::rearm(int ms) {
  if (app_.closed()) return;
  timer_ = app_.after(ms, [this] { poll(); });
}

std::optional<int> PollLoop::tick() {
  sessions::ClickSession& session = app_.session();

  // The run gate: nothing may run, and the shortcuts stay disarmed.
  if (std::string reason = app_.update_control().run_block_reason(); !reason.empty()) {
    app_.shortcut_polling().disarm();
    if (session.active() || app_.run().counting_down()) {
      const std::string note = app_.run().stop_with_reason(reason);
      app_.hint().set(reason + note);
    }
    return kIdlePollMs;
  }

  if (double now = app_.now(); now - capture_check_time_ >= kCaptureCheckSeconds) {
    capture_check_time_ = now;
    app_.calibration().check_capture_window();
  }

  if (app_.shortcut_editing().recording()) return kIdlePollMs;

  app_.shortcut_polling().poll();

  // After the shortcuts, so a run they started or stopped counts.
  const bool was_active = session.active();
  session.tick();
  const RunView run = read_run(session);

  if (run.active && app_.records().reporting()) {
    double now = app_.now();
    if (now >= diagnostic_next_) {
      app_.records().remote_diagnostic(diagnostic_state_ != run.state ? journal::DiagnosticKind::transition
                                                                      : journal::DiagnosticKind::heartbeat);
      diagnostic_state_ = run.state;
      diagnostic_next_ = now + kStateEventSeconds;
    }
  }

  const std::string phase = phase_text(run);
  // Most ticks change neither line; an unchanged write still costs a layout.
  app_.metric().update(metric_text(run, phase));
  app_.break_progress().update(break_progress_text(run, phase, app_.now()));

  if (run.active) app_.records().heartbeat(phase);

  if (was_active) show_live_status(run);
  return std::nullopt;
}

void PollLoop::attach() {
  app_.hint().trace_write([this] {
    if (!writing_live_) held_since_ = app_.now();
  });
}

void PollLoop::show_live_status(const RunView& run) {
  // A run's end is shown at once; while it goes on, the text of a command
  // or shortcut stays long enough to be read.
  if (run.active && held_since_ && app_.now() - *held_since_ < kHintHoldSeconds) return;
  held_since_.reset();
  writing_live_ = true;
  try {
    app_.hint().update(live_status_text(run));
  } catch (...) {
    writing_live_ = false;
    throw;
  }
  writing_live_ = false;
}

// --- run records and diagnostics events ------------------------------------------------

ReporterSlot::ReporterSlot(std::unique_ptr<journal::DiagnosticReporter> reporter,
                           std::shared_ptr<ThreadStarter> threads)
    : reporter_(std::move(reporter)), threads_(std::move(threads)) {
  journal::DiagnosticReporter* sender = reporter_.get();
  threads_->start([sender] { sender->worker(); });
}

ReporterSlot::~ReporterSlot() {
  reporter_->close();
  threads_->join();
}

RunRecords::RunRecords(CorvApp& app, const std::filesystem::path& journal_path, journal::WallClock wall_clock,
                       std::function<std::string()> token_source, std::unique_ptr<journal::DiagnosticReporter> reporter,
                       std::shared_ptr<ThreadStarter> threads)
    : app_(app),
      journal_(journal_path, std::move(wall_clock)),
      token_source_(std::move(token_source)),
      reporter_(std::move(reporter), std::move(threads)) {}

std::string RunRecords::last_stop_text(const std::optional<journal::RunRecord>& record) {
  return journal::last_stop_text(record);
}

journal::RunRecorder RunRecords::recorder() {
  return journal::RunRecorder(
      journal_, updates::VERSION,
      [this](journal::DiagnosticKind kind, std::string_view action, std::string_view reason) {
        remote_diagnostic(kind, action, reason);
      },
      [this](const std::string& text) { app_.last_stop_hint().set(text); });
}

std::optional<journal::RunRecord> RunRecords::record_run(journal::RunEvent event, const journal::Details& details) {
  using journal::RunEvent;
  if (event == RunEvent::start || event == RunEvent::close_reopen_start || event == RunEvent::pickup_start) {
    heartbeat_next_ = app_.now() + kFirstHeartbeatSeconds;
  }
  return recorder().record_run(event, run_counters(app_.session()), details);
}

void RunRecords::heartbeat(std::string_view phase) {
  if (app_.now() < heartbeat_next_) return;
  record_run(journal::RunEvent::heartbeat, {{"phase", std::string(phase)}});
  // Counted from the write, not from the due time.
  heartbeat_next_ = app_.now() + kHeartbeatSeconds;
}

void RunRecords::record_session_stop(const std::string& reason) {
  recorder().record_session_stop(reason, run_counters(app_.session()), restock_ms(app_.session()));
}

void RunRecords::copy_run_diagnostics() {
  std::string text = journal::run_diagnostics_text(updates::VERSION, journal_.recent());
  app_.root().call({"clipboard", "clear"});
  app_.root().call({"clipboard", "append", "--", text});
  app_.hint().set(journal::DIAGNOSTICS_COPIED);
}

std::string RunRecords::diagnostic_token() const { return token_source_ ? token_source_() : std::string(); }

void RunRecords::refresh_identity() {
  if (!reporter_) return;
  std::string identity = diagnostic_token();
  if (identity == diagnostic_identity_) return;
  diagnostic_identity_ = identity;
  reporter_->identify(identity);
  if (!identity.empty()) remote_diagnostic(journal::DiagnosticKind::ready);
}

void RunRecords::close_diagnostics() { reporter_->close(); }

journal::EventSnapshot RunRecords::event_snapshot() const {
  journal::EventSnapshot s;
  if (app_.root().has_tk()) {
    s.screen_width = std::stoi(app_.root().call({"winfo", "screenwidth", "."}));
    s.screen_height = std::stoi(app_.root().call({"winfo", "screenheight", "."}));
    s.tk_scaling = std::stod(app_.root().call({"tk", "scaling"}));
  }
  const Calibration& calibration = app_.calibration();
  s.flags = calibration.capture_flags();
  s.capture_window_valid = calibration.capture_window_valid();
  s.confirm = app_.clicker_page().confirm();
  s.auto_name = app_.store_name_page().auto_enabled.get();
  s.auto_retry = app_.retry_popup_page().retry_enabled.get();
  s.until_success = app_.clicker_page().until_success.get();
  if (const std::optional<sessions::Target>& target = calibration.target()) {
    s.captured_rect = target->rect;
    journal::observe_target(app_.adapter(), target->identity, s);
  }
  const sessions::ClickSession& session = app_.session();
  s.active = session.active();
  s.clicks = session.count();
  s.started = session.started();
  s.now = session.clock()();
  if (session.started() != 0) s.current_rate = session.current_rate();
  if (const sessions::AutoName* name = session.auto_name()) {
    s.name = journal::NameHandlerState{stage_text(name->stage()), name->done(), name->hits()};
  }
  if (const sessions::AutoRetry* retry = session.auto_retry()) {
    s.retry = journal::RetryHandlerState{retry->retries(), retry->hits(), retry->cooldown()};
  }
  if (const sessions::RelistLoop* loop = session.loop()) {
    s.loop = journal::LoopHandlerState{stage_text(loop->stage()), loop->cycles()};
  }
  return s;
}

void RunRecords::remote_diagnostic(journal::DiagnosticKind kind, std::string_view action, std::string_view reason) {
  journal::remote_diagnostic(
      reporter_.get(), [this] { return diagnostic_token(); }, kind, action, reason,
      [this] { return event_snapshot(); });
}

}  // namespace corv::app
