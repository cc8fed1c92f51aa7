#include "journal/run_records.h"

#include <array>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/numeric.h"

namespace corv::journal {

namespace {

constexpr std::array<std::string_view, 7> RESERVED = {"time",    "event",   "version", "clicks",
                                                      "elapsed", "retries", "rate"};

// A record value as the user reads it: texts as they are, anything else in
// its JSON form.
std::string shown(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return write_json(value);
}

}  // namespace

Json elapsed_value(double seconds) {
  if (seconds > 0) return Json(round_digits(seconds, 1));
  return Json(0);
}

Details run_details(std::string_view version, const RunSnapshot& run, const Details& extra) {
  Details details;
  details.reserve(5 + extra.size());
  details.emplace_back("version", std::string(version));
  details.emplace_back("clicks", run.clicks);
  details.emplace_back("elapsed", elapsed_value(run.now - run.started));
  details.emplace_back("retries", run.retries);
  details.emplace_back("rate", run.rate);
  for (const auto& [name, value] : extra) {
    for (std::string_view reserved : RESERVED) {
      if (name == reserved) {
        throw std::logic_error("Run record detail \"" + name + "\" is set by the recorder.");
      }
    }
    details.emplace_back(name, value);
  }
  return details;
}

std::optional<DiagnosedEvent> diagnosed_event(RunEvent event) {
  switch (event) {
    case RunEvent::start: return DiagnosedEvent{DiagnosticKind::start, "start"};
    case RunEvent::close_reopen_start: return DiagnosedEvent{DiagnosticKind::start, "reopen"};
    case RunEvent::pickup_start: return DiagnosedEvent{DiagnosticKind::start, "pickup"};
    case RunEvent::stop: return DiagnosedEvent{DiagnosticKind::stop, "none"};
    case RunEvent::heartbeat: return std::nullopt;
  }
  return std::nullopt;
}

RunRecorder::RunRecorder(RunJournal& journal, std::string version, RemoteDiagnostic remote_diagnostic,
                         ShowLastStop show_last_stop)
    : journal_(journal),
      version_(std::move(version)),
      remote_diagnostic_(std::move(remote_diagnostic)),
      show_last_stop_(std::move(show_last_stop)) {}

std::optional<RunRecord> RunRecorder::record_run(RunEvent event, const RunSnapshot& run, const Details& details) {
  if (auto diagnosed = diagnosed_event(event); diagnosed && remote_diagnostic_) {
    std::string reason;
    for (const auto& [name, value] : details) {
      if (name == "reason" && value.is_string()) reason = value.get<std::string>();
    }
    remote_diagnostic_(diagnosed->kind, diagnosed->action, reason);
  }
  Details all = run_details(version_, run, details);
  try {
    return journal_.record(run_event_name(event), all);
  } catch (const OsError& error) {
    if (show_last_stop_) show_last_stop_(std::string(SAVE_FAILED_PREFIX) + error.what());
    return std::nullopt;
  }
}

void RunRecorder::record_session_stop(std::string_view reason, const RunSnapshot& run, const Json& restock_ms) {
  std::optional<RunRecord> record =
      record_run(RunEvent::stop, run, {{"reason", std::string(reason)}, {"restock_ms", restock_ms}});
  // Without a record the line keeps the failure text record_run just set.
  if (record && show_last_stop_) show_last_stop_(last_stop_text(record));
}

std::string last_stop_text(const std::optional<RunRecord>& record) {
  if (!record || !record->is_object() || record->empty()) return std::string(LAST_STOP_NONE);
  auto time = record->find("time");
  auto reason = record->find("reason");
  return "Last stop (" + (time != record->end() ? shown(*time) : std::string()) +
         "): " + (reason != record->end() ? shown(*reason) : std::string("Unknown"));
}

std::string run_diagnostics_text(std::string_view version, const std::vector<RunRecord>& records) {
  std::string text = "Corvelle " + std::string(version) + " local run diagnostics\n";
  if (records.empty()) return text + std::string(NO_RUN_RECORDS);
  std::size_t first = records.size() > COPY_RECORDS ? records.size() - COPY_RECORDS : 0;
  for (std::size_t i = first; i < records.size(); ++i) {
    if (i > first) text += '\n';
    text += write_json(records[i]);
  }
  return text;
}

}  // namespace corv::journal
