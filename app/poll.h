// The heartbeat of the window and the application's side of the run journal
// and of diagnostics.
//
// PollLoop::poll ticks every 5 ms while a run is active and every 15 ms
// otherwise: the run gate, the captured-window check every 0.5 s, shortcut
// polling, one step of the click session, a diagnostics state event at most
// every 15 s of a run, the counter and pacing texts, a journal heartbeat
// every 60 s of a run and the live status line. Any error in a tick stops
// the run and is shown; the loop always re-arms.
// Uses: run control (the stops of the gate and of a failed tick), shortcut
// polling, calibration (the captured-window check), the run records, the
// click session and the status card; reads the update flow's gate and
// whether the shortcut recorder is open.
//
// RunRecords is the one road by which run records are written and
// diagnostics events are sent; it owns the run log, the diagnostics
// reporter and the heartbeat's schedule. It reads the captures, the pages'
// switches and the click session for what an event reports, and calls no
// other group.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/threads.h"
#include "core/json.h"
#include "journal/event.h"
#include "journal/reporter.h"
#include "journal/run_journal.h"
#include "journal/run_records.h"
#include "sessions/click_session.h"

namespace corv::app {

class CorvApp;

inline constexpr std::string_view kStoppedPrefix = "Stopped: ";
inline constexpr std::string_view kNotRunning = "Not running. Settings apply at the next Start.";
inline constexpr std::string_view kBreaksOff = "Scheduled breaks are off for this run.";

inline constexpr int kFirstPollMs = 15;
inline constexpr int kActivePollMs = 5;
// The pacing of a run allows for ticks this far apart, no further.
static_assert(kActivePollMs == sessions::kPollInterval * 1000);
inline constexpr int kIdlePollMs = 15;
inline constexpr double kCaptureCheckSeconds = 0.5;
inline constexpr double kStateEventSeconds = 15.0;
inline constexpr double kHeartbeatSeconds = 60.0;
// Seconds from a start to its first run-journal heartbeat.
inline constexpr double kFirstHeartbeatSeconds = 60.0;
// How long a text that a command put on the status line stays before the
// live status of a run may replace it.
inline constexpr double kHintHoldSeconds = 2.0;

// What the poll loop tells diagnostics about the handlers of a run; a change
// makes the next state event a "transition".
struct DiagnosticState {
  std::string name_stage = "none";  // the store-name handler's stage
  bool name_done = false;
  std::int64_t retries = 0;  // the failure-popup handler's dismissals
  bool cooldown = false;
  std::string loop_stage = "none";  // the relisting loop's stage
  friend bool operator==(const DiagnosticState&, const DiagnosticState&) = default;
};

// Everything one tick reads of the click session, read once.
struct RunView {
  bool active = false;
  std::int64_t count = 0;
  std::string reason;
  bool pickup_mode = false;
  double break_until = 0;  // 0 outside a break
  bool breaks_enabled = false;
  bool slow_enabled = false;
  std::int64_t next_break = 0;
  double current_rate = 0;
  double base_rate = 0;
  bool reopen = false;
  std::optional<std::string> loop_stage;  // set while a relisting loop runs
  DiagnosticState state;
};

// The session as the poll loop sees it.
RunView read_run(const sessions::ClickSession& session);

// "STOPPED", "RUNNING", "PAUSED BREAK", "SLOW BREAK", "CLOSING STORE",
// "PICKUP" or "LOOP: " and the loop's stage in upper case.
std::string phase_text(const RunView& run);
// The status card's counter line.
std::string metric_text(const RunView& run, std::string_view phase);
// The Pacing page's progress line at `now`.
std::string break_progress_text(const RunView& run, std::string_view phase, double now);
// The status line while a run goes on (and on the tick it ends).
std::string live_status_text(const RunView& run);

class PollLoop {
 public:
  explicit PollLoop(CorvApp& app) : app_(app) {}

  // Watches the status line, so that the live status leaves a command's
  // text there long enough to be read; once the line exists.
  void attach();
  // The first tick, kFirstPollMs from now; every tick schedules the next.
  void start();
  // No more ticks: the window closes.
  void stop();
  // One tick; only `start` and the tick itself schedule it.
  void poll();

  // The next poll's timer; set from the first poll on, until close.
  const std::optional<std::uint64_t>& timer() const { return timer_; }

 private:
  // Steps 1 to 11; a delay when the tick re-armed itself early.
  std::optional<int> tick();
  void rearm(int ms);
  void show_live_status(const RunView& run);

  friend struct AppProbe;
  CorvApp& app_;
  std::optional<std::uint64_t> timer_;
  // When the captured window was last looked for.
  double capture_check_time_ = 0;
  // When the next run-state event is due, and the state the last one sent.
  double diagnostic_next_ = 0;
  std::optional<DiagnosticState> diagnostic_state_;
  // When something other than the live status last wrote the status line.
  std::optional<double> held_since_;
  bool writing_live_ = false;
};

// The diagnostics reporter with its sender running on the application's
// threads. Going away closes the reporter, which ends the sender, and joins
// it, so the sender never outlives what it reads.
class ReporterSlot {
 public:
  ReporterSlot(std::unique_ptr<journal::DiagnosticReporter> reporter, std::shared_ptr<ThreadStarter> threads);
  ReporterSlot(const ReporterSlot&) = delete;
  ReporterSlot& operator=(const ReporterSlot&) = delete;
  ~ReporterSlot();
  journal::DiagnosticReporter* get() const { return reporter_.get(); }
  journal::DiagnosticReporter* operator->() const { return reporter_.get(); }
  explicit operator bool() const { return reporter_ != nullptr; }

 private:
  std::unique_ptr<journal::DiagnosticReporter> reporter_;
  std::shared_ptr<ThreadStarter> threads_;
};

class RunRecords {
 public:
  // The run log at `journal_path`; `token_source` gives the diagnostics
  // identity (none: no identity); the reporter's sender starts at once on
  // `threads`.
  RunRecords(CorvApp& app, const std::filesystem::path& journal_path, journal::WallClock wall_clock,
             std::function<std::string()> token_source, std::unique_ptr<journal::DiagnosticReporter> reporter,
             std::shared_ptr<ThreadStarter> threads);

  // Writes one record with the run's counters; starts and stops send their
  // diagnostics event first, and a start schedules the run's first
  // heartbeat. A journal file error goes to the last-stop line and gives
  // nothing.
  std::optional<journal::RunRecord> record_run(journal::RunEvent event, const journal::Details& details = {});
  // An active run's heartbeat record, when it is due; the next one is due
  // kHeartbeatSeconds after it.
  void heartbeat(std::string_view phase);
  // When an active run next writes its heartbeat record.
  double heartbeat_due() const { return heartbeat_next_; }
  // The session's stop hook: the "stop" record, then the last-stop line.
  void record_session_stop(const std::string& reason);
  static std::string last_stop_text(const std::optional<journal::RunRecord>& record);
  // The "Copy run diagnostics" button: the newest records to the clipboard.
  void copy_run_diagnostics();
  // Builds and submits one event; never raises and never shows anything.
  void remote_diagnostic(journal::DiagnosticKind kind, std::string_view action = "none", std::string_view reason = "");
  // The diagnostics identity now; "" for none.
  std::string diagnostic_token() const;
  // Tells the reporter a changed identity, and then, if there is one,
  // sends "ready".
  void refresh_identity();
  // The diagnostics identity the reporter was last told.
  const std::string& diagnostic_identity() const { return diagnostic_identity_; }
  // Whether events are reported at all; and no more of them from now on.
  bool reporting() const { return static_cast<bool>(reporter_); }
  void close_diagnostics();

  // The run log and the reporter, for what they hold.
  const journal::RunJournal& journal() const { return journal_; }
  const journal::DiagnosticReporter& reporter() const { return *reporter_.get(); }

 private:
  journal::RunRecorder recorder();
  journal::EventSnapshot event_snapshot() const;

  friend struct AppProbe;
  CorvApp& app_;
  journal::RunJournal journal_;
  std::function<std::string()> token_source_;
  std::string diagnostic_identity_;
  ReporterSlot reporter_;
  double heartbeat_next_ = 0;
};

}  // namespace corv::app
