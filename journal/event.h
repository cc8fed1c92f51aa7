// One diagnostics event: what happened (kind, action, the reason's code) and
// what the application looked like at that moment. The reason's text never
// enters an event, nor does any store name, window title or path: only
// sizes, switches, counters and stage names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "desktop/adapter.h"
#include "desktop/types.h"
#include "journal/reporter.h"
#include "settings/dialogs.h"

namespace corv::journal {

// What an event reports, by the names the service knows its events by.
enum class DiagnosticKind { ready, start, stop, heartbeat, transition, start_error, capture_error, capture_success };
inline constexpr std::array<std::string_view, 8> kDiagnosticKindNames{
    "ready", "start", "stop", "heartbeat", "transition", "start_error", "capture_error", "capture_success"};
static_assert(kDiagnosticKindNames.size() == static_cast<std::size_t>(DiagnosticKind::capture_success) + 1);
constexpr std::string_view diagnostic_kind_name(DiagnosticKind kind) {
  return kDiagnosticKindNames[static_cast<std::size_t>(kind)];
}

struct NameHandlerState {
  std::string stage;
  bool done = false;
  std::int64_t hits = 0;
};

struct RetryHandlerState {
  std::int64_t retries = 0;
  std::int64_t hits = 0;
  bool cooldown = false;
};

struct LoopHandlerState {
  std::string stage;
  std::int64_t cycles = 0;
};

// Everything an event reads of the application, taken on the window thread.
struct EventSnapshot {
  int screen_width = 0;
  int screen_height = 0;
  double tk_scaling = 1.0;
  // The captured target's rectangle as recorded at capture; none without one.
  std::optional<desktop::WindowRect> captured_rect;
  // The target window's current rectangle; none without a target or when it
  // could not be read.
  std::optional<desktop::WindowRect> game_rect;
  // Whether the front window is the target; false when unknown.
  bool focused = false;
  // The captures as the settings' capture test reports them.
  settings::CaptureIndicators flags;
  bool capture_window_valid = true;
  // The options.
  bool auto_name = false;
  bool auto_retry = false;
  bool until_success = false;
  settings::Confirm confirm = settings::Confirm::mouse;
  // The run engine.
  bool active = false;
  std::int64_t clicks = 0;
  double started = 0;                  // 0 until the first start; kept after a stop
  double now = 0;                      // a fresh reading of the run engine's clock
  std::optional<double> current_rate;  // none until the first start
  std::optional<NameHandlerState> name;
  std::optional<RetryHandlerState> retry;
  std::optional<LoopHandlerState> loop;
};

// Fills `game_rect` and `focused` from the target window as it is now. The
// two reads fail independently: a window that has closed loses its size but
// still reports that it is not in front, and neither failure loses the event.
void observe_target(desktop::DesktopAdapter& desktop, const desktop::WindowIdentity& target,
                    EventSnapshot& snapshot) noexcept;

// What makes one event unique in time.
struct EventStamp {
  std::string id;            // random version-4 UUID, 32 lower-case hex digits
  std::int64_t client_time;  // whole seconds since the Unix epoch
  static EventStamp now();
};

std::string new_event_id();

// The operating system and compiler the program was built for and with.
extern const std::string_view EVENT_OS;
extern const std::string_view EVENT_RUNTIME;

// The 31 keys of one event, in their fixed order. `reason` is classified,
// never copied.
Json build_event(DiagnosticKind kind, std::string_view action, std::string_view reason, const EventSnapshot& snapshot,
                 const EventStamp& stamp);

// Sends one event from the window thread, never raising and never showing
// anything. The identity is handed to the reporter first, even when empty,
// so an identity that has just vanished also empties its queue; nothing is
// built without one. A failing snapshot loses only this event.
void remote_diagnostic(DiagnosticReporter* reporter, const std::function<std::string()>& token, DiagnosticKind kind,
                       std::string_view action, std::string_view reason,
                       const std::function<EventSnapshot()>& snapshot) noexcept;

}  // namespace corv::journal
