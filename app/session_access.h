// Every place the application reads or wires the click session, in one
// file: the stop hook and stop keys, the view one poll tick takes, and the
// counters the run records and diagnostics events carry.
#pragma once

#include <string>
#include <vector>

#include "app/poll.h"
#include "journal/event.h"
#include "journal/run_records.h"
#include "sessions/click_session.h"
#include "settings/json.h"

namespace corv::app {

void set_stop_hook(sessions::ClickSession& session, sessions::StopHook hook);
void set_stop_keys(sessions::ClickSession& session, const std::vector<int>& keys);
std::vector<int> session_stop_keys(const sessions::ClickSession& session);
bool session_active(const sessions::ClickSession& session);
std::int64_t session_count(const sessions::ClickSession& session);
std::string session_reason(const sessions::ClickSession& session);

// What a run record reads of the run, with a fresh reading of its clock.
journal::RunSnapshot run_counters(const sessions::ClickSession& session);
// The restock timings as a record carries them: name to milliseconds.
settings::Json restock_ms(const sessions::ClickSession& session);
// The run engine's part of a diagnostics event.
void fill_event_run(const sessions::ClickSession& session, journal::EventSnapshot& snapshot);

}  // namespace corv::app
