#include "journal/event.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "core/numeric.h"
#include "journal/codes.h"

#define CORV_STR2(x) #x
#define CORV_STR(x) CORV_STR2(x)

namespace corv::journal {

namespace {

// A size that a real window can have; anything else is a failed read.
Json window_size(const std::optional<desktop::WindowRect>& rect, bool bounded) {
  if (!rect) return Json::array();
  const std::int64_t w = static_cast<std::int64_t>(rect->right) - rect->left;
  const std::int64_t h = static_cast<std::int64_t>(rect->bottom) - rect->top;
  if (bounded && (w < 1 || w > 100000 || h < 1 || h > 100000)) return Json::array();
  return Json::array({w, h});
}

}  // namespace

const std::string_view EVENT_RUNTIME =
    CORV_STR(__GNUC__) "." CORV_STR(__GNUC_MINOR__) "." CORV_STR(__GNUC_PATCHLEVEL__);

std::string new_event_id() {
  static thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::uint64_t hi = engine();
  std::uint64_t lo = engine();
  hi = (hi & ~std::uint64_t{0xF000}) | std::uint64_t{0x4000};            // version 4
  lo = (lo & ~(std::uint64_t{0xC} << 60)) | (std::uint64_t{0x8} << 60);  // RFC 4122 variant
  char buf[33];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(hi),
                static_cast<unsigned long long>(lo));
  return std::string(buf, 32);
}

void observe_target(desktop::DesktopAdapter& desktop, const desktop::WindowIdentity& target,
                    EventSnapshot& snapshot) noexcept {
  snapshot.game_rect.reset();
  snapshot.focused = false;
  try {
    snapshot.game_rect = desktop.rect(target.window);
  } catch (...) {
    snapshot.game_rect.reset();
  }
  try {
    snapshot.focused = desktop.foreground() == target;
  } catch (...) {
    snapshot.focused = false;
  }
}

EventStamp EventStamp::now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return {new_event_id(), std::chrono::floor<std::chrono::seconds>(since).count()};
}

Json build_event(DiagnosticKind kind, std::string_view action, std::string_view reason, const EventSnapshot& s,
                 const EventStamp& stamp) {
  using settings::ShopDialog;
  Json event = Json::object();
  event["id"] = stamp.id;
  event["event"] = std::string(diagnostic_kind_name(kind));
  event["client_time"] = stamp.client_time;
  event["code"] = std::string(diagnostic_code(reason));
  event["action"] = std::string(action);
  event["os"] = std::string(EVENT_OS);
  event["runtime"] = std::string(EVENT_RUNTIME);
  event["screen"] = Json::array({s.screen_width, s.screen_height});
  event["game"] = window_size(s.game_rect, true);
  event["captured_game"] = window_size(s.captured_rect, false);
  event["focused"] = s.focused;
  event["tk_scaling"] = round_digits(s.tk_scaling, 3);
  event["permit"] = s.flags[settings::CaptureItem::permit];
  event["name_capture"] = s.flags.complete(ShopDialog::name, s.confirm);
  event["retry_capture"] = s.flags.complete(ShopDialog::failure, s.confirm);
  event["capture_layout_valid"] = s.capture_window_valid;
  event["auto_name"] = s.auto_name;
  event["auto_retry"] = s.auto_retry;
  event["until_success"] = s.until_success;
  event["confirm_enter"] = s.confirm == settings::Confirm::enter;
  event["active"] = s.active;
  event["clicks"] = s.clicks;
  event["retries"] = s.retry ? s.retry->retries : 0;
  if (s.started == 0) {
    event["elapsed"] = 0;
  } else {
    event["elapsed"] = round_digits(std::max(0.0, s.now - s.started), 1);
  }
  if (s.current_rate) {
    event["rate"] = *s.current_rate;
  } else {
    event["rate"] = 0;
  }
  event["name_stage"] = !s.name ? std::string("none") : s.name->done ? std::string("done") : s.name->stage;
  event["loop_stage"] = s.loop ? s.loop->stage : std::string("none");
  event["loop_cycles"] = s.loop ? s.loop->cycles : 0;
  event["name_hits"] = s.name ? s.name->hits : 0;
  event["retry_hits"] = s.retry ? s.retry->hits : 0;
  event["retry_cooldown"] = s.retry ? s.retry->cooldown : false;
  return event;
}

void remote_diagnostic(DiagnosticReporter* reporter, const std::function<std::string()>& token, DiagnosticKind kind,
                       std::string_view action, std::string_view reason,
                       const std::function<EventSnapshot()>& snapshot) noexcept {
  if (reporter == nullptr) return;
  try {
    std::string identity = token();
    reporter->identify(identity);
    if (identity.empty()) return;
    reporter->submit(build_event(kind, action, reason, snapshot(), EventStamp::now()));
  } catch (...) {
    // Diagnostics never interrupt their caller; this event is simply lost.
  }
}

}  // namespace corv::journal
