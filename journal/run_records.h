// Run records: every start, heartbeat and stop of a run goes through
// RunRecorder::record_run, which adds the run's counters, sends the
// diagnostics event for starts and stops first, and turns a failed journal
// write into the last-stop line instead of an error. The functions read
// the run through an explicit snapshot so the window only has to fill it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "journal/event.h"
#include "journal/run_journal.h"

namespace corv::journal {

inline constexpr std::string_view LAST_STOP_NONE = "Last stop: no recorded stop yet.";
inline constexpr std::string_view SAVE_FAILED_PREFIX = "Diagnostics could not be saved: ";
inline constexpr std::string_view NO_RUN_RECORDS = "No run records yet.";
inline constexpr std::string_view DIAGNOSTICS_COPIED =
    "Run diagnostics copied. Paste them into this chat to investigate the stop.";
// How many of the newest records the support copy holds.
inline constexpr std::size_t COPY_RECORDS = 50;

// What a record says happened to a run, by the names the run log gives them.
enum class RunEvent { start, close_reopen_start, pickup_start, heartbeat, stop };
inline constexpr std::array<std::string_view, 5> kRunEventNames{"start", "close_reopen_start", "pickup_start",
                                                                "heartbeat", "stop"};
static_assert(kRunEventNames.size() == static_cast<std::size_t>(RunEvent::stop) + 1);
constexpr std::string_view run_event_name(RunEvent event) { return kRunEventNames[static_cast<std::size_t>(event)]; }

// What a record reads of the run engine at the moment it is written.
struct RunSnapshot {
  std::int64_t clicks = 0;   // the run's counter
  double now = 0;            // a fresh reading of the run engine's clock
  double started = 0;        // when the run started, on that clock
  std::int64_t retries = 0;  // failure-popup dismissals; 0 without that handler
  double rate = 0;           // attempts per second in force now
};

// Seconds since the start as a record shows them: one decimal, ties to even
// on the binary value, as a float; the whole number 0 when not positive.
Json elapsed_value(double seconds);

// "version", "clicks", "elapsed", "retries", "rate", then `extra` in order.
// An extra detail named like one of these, "time" or "event" is
// std::logic_error.
Details run_details(std::string_view version, const RunSnapshot& run, const Details& extra);

// The diagnostics event kind and action a run record sends, if any: starts
// and stops do.
struct DiagnosedEvent {
  DiagnosticKind kind;
  std::string_view action;
};
std::optional<DiagnosedEvent> diagnosed_event(RunEvent event);

class RunRecorder {
 public:
  // Must not raise: a failing diagnostics event never costs the record.
  using RemoteDiagnostic = std::function<void(DiagnosticKind kind, std::string_view action, std::string_view reason)>;
  // Receives the new text of the last-stop line.
  using ShowLastStop = std::function<void(const std::string&)>;

  RunRecorder(RunJournal& journal, std::string version, RemoteDiagnostic remote_diagnostic,
              ShowLastStop show_last_stop);

  // Writes one record with the run's counters. A journal file error shows
  // "Diagnostics could not be saved: " and its text on the last-stop line
  // and gives nothing; the run goes on. Other errors reach the caller.
  std::optional<RunRecord> record_run(RunEvent event, const RunSnapshot& run, const Details& details = {});

  // The run engine's stop hook: the "stop" record with the reason and the
  // restock timings (name to whole milliseconds), then the last-stop line.
  void record_session_stop(std::string_view reason, const RunSnapshot& run, const Json& restock_ms);

 private:
  RunJournal& journal_;
  std::string version_;
  RemoteDiagnostic remote_diagnostic_;
  ShowLastStop show_last_stop_;
};

// The last-stop line for the newest stop record, or for none.
std::string last_stop_text(const std::optional<RunRecord>& record);

// The support copy: a heading line, then the newest COPY_RECORDS records
// (oldest first) as JSON lines in the log's own form, no final line feed.
std::string run_diagnostics_text(std::string_view version, const std::vector<RunRecord>& records);

}  // namespace corv::journal
