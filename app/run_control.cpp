#include "app/run_control.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "app/corv_app.h"
#include "app/pages/page_builders.h"
#include "core/errors.h"
#include "core/numeric.h"
#include "recognition/owner_store.h"
#include "sessions/auto_name.h"
#include "sessions/auto_retry.h"
#include "sessions/click_session.h"
#include "settings/limits.h"
#include "settings/pickup.h"
#include "settings/text.h"

namespace corv::app {

using desktop::WindowIdentity;
using desktop::WindowRect;
using journal::DiagnosticKind;
using journal::RunEvent;
using sessions::Target;
using settings::DialogPart;
using settings::ShopDialog;

namespace {

struct Subject {
  ArmKind action;
  std::string_view subject;
};
constexpr std::array<Subject, 6> kSubjects{{
    {ArmKind::capture, "shop permit"},
    {ArmKind::header, "store-name dialog TITLE TEXT"},
    {ArmKind::field, "empty store-name field"},
    {ArmKind::ok, "orange OK button"},
    {ArmKind::retry_header, "failure MESSAGE TEXT"},
    {ArmKind::retry_ok, "failure popup OK button"},
}};

constexpr std::string_view kind_name(ArmKind kind) { return kArmKindNames[static_cast<std::size_t>(kind)]; }

std::string point_text(const desktop::Point& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

bool same_window(const std::optional<settings::BoundWindow>& bound, const Target& target) {
  return bound && bound->first == target.identity && bound->second == target.rect;
}

// A shortcut without keys (none set) is never held.
bool held_keys(desktop::DesktopAdapter& desktop, const std::vector<int>& keys, bool exact) {
  if (keys.empty()) return false;
  return exact ? settings::held_exact(desktop, keys) : settings::held(desktop, keys);
}

// The detail labels' titles, by capture item.
constexpr std::array<std::string_view, 6> kItemTitles{"Permit",    "Message", "Name field",
                                                      "OK button", "Message", "OK button"};
static_assert(kItemTitles.size() == settings::kCaptureItems.size());

// The badges' titles, and the dialog each stands for (none: the permit).
struct BadgeTitle {
  std::string_view title;
  std::optional<settings::ShopDialog> dialog;
};
constexpr std::array<BadgeTitle, 3> kBadgeTitles{{
    {"Permit", std::nullopt},
    {"Store name", settings::ShopDialog::name},
    {"Retry popup", settings::ShopDialog::failure},
}};
static_assert(kBadgeTitles.size() == kCaptureBadges.size());

// Whether a capture is of no use to a run that confirms so.
bool not_needed(settings::CaptureItem item, settings::Confirm confirm) {
  const std::optional<settings::DialogItem> part = settings::dialog_item(item);
  if (!part) return false;
  const std::span<const settings::DialogPart> needed = settings::needed_parts(part->dialog, confirm);
  return std::find(needed.begin(), needed.end(), part->part) == needed.end();
}

}  // namespace

std::string action_name(ArmAction action) {
  std::string name(kind_name(action.kind));
  if (action.kind == ArmKind::loop_capture) name += settings::loop_key_name(action.loop);
  return name;
}

std::optional<ArmAction> parse_action(std::string_view name) {
  const std::string_view prefix = kind_name(ArmKind::loop_capture);
  for (std::size_t i = 0; i < kArmKindNames.size(); ++i) {
    const auto kind = static_cast<ArmKind>(i);
    if (kind != ArmKind::loop_capture && kArmKindNames[i] == name) return ArmAction(kind);
  }
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::optional<settings::LoopKey> key = settings::parse_loop_key(name.substr(prefix.size()));
  if (!key) return std::nullopt;
  return ArmAction(*key);
}

bool is_run_action(ArmAction action) {
  switch (action.kind) {
    case ArmKind::start:
    case ArmKind::test:
    case ArmKind::reopen:
    case ArmKind::loop_start: return true;
    default: return false;
  }
}

std::string countdown_text(ArmAction action, int remaining) {
  std::string text = std::to_string(remaining);
  if (action.kind == ArmKind::detect) return text + std::string(kDetectTick);
  text += kFocusTick;
  for (const Subject& s : kSubjects) {
    if (s.action == action.kind) return text + std::string(kHoverOver) + std::string(s.subject) + ".";
  }
  return text + ".";
}

desktop::Point window_centre(const WindowRect& rect) {
  return {static_cast<int>(floor_div(static_cast<std::int64_t>(rect.left) + rect.right, 2)),
          static_cast<int>(floor_div(static_cast<std::int64_t>(rect.top) + rect.bottom, 2))};
}

bool is_game_title(std::string_view title) {
  std::string lower(title);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("maple") != std::string::npos;
}

IndicatorLabel detail_label(settings::CaptureItem item, const settings::CaptureIndicators& flags,
                            settings::Confirm confirm) {
  const std::string title(kItemTitles[static_cast<std::size_t>(item)]);
  if (not_needed(item, confirm)) return IndicatorLabel{title + ": Not needed", kOptionalStyle};
  const bool captured = flags[item];
  return IndicatorLabel{title + ": " + (captured ? "Captured" : "Not captured"),
                        captured ? kCapturedStyle : kMissingStyle};
}

IndicatorLabel badge_label(CaptureBadge badge, const settings::CaptureIndicators& flags, settings::Confirm confirm,
                           bool capture_again) {
  const BadgeTitle& shown = kBadgeTitles[static_cast<std::size_t>(badge)];
  int count = flags[settings::CaptureItem::permit] ? 1 : 0;
  int total = 1;
  if (shown.dialog) {
    count = flags.usable(*shown.dialog, confirm);
    total = static_cast<int>(settings::needed_parts(*shown.dialog, confirm).size());
  }
  const bool complete = count == total;
  std::string text = std::string(shown.title) + ": " + (complete ? "Captured" : "Not captured");
  if (shown.dialog) {
    text += " (" + std::to_string(count) + "/" + std::to_string(total) + ")";
  } else if (capture_again) {
    text = kPermitCaptureAgain;
  }
  return IndicatorLabel{text, complete ? kCapturedStyle : kMissingStyle};
}

// --- arming and the countdown ------------------------------------------------------

void RunControl::arm(ArmAction action, int countdown_seconds) {
  const bool reopen = action.kind == ArmKind::reopen;
  countdown_seconds = std::max(0, countdown_seconds);
  stop();

  if (reopen && countdown_seconds == 0) {
    if (!app_.target() || app_.adapter().foreground() != std::optional(app_.target()->identity)) {
      app_.hint().set(kFastReopenFocus);
      return;
    }
  }
  const bool run = is_run_action(action);
  if (run) {
    if (std::string reason = app_.poll_loop().run_block_reason(); !reason.empty()) {
      app_.hint().set(reason);
      return;
    }
  }
  if (app_.update_control().busy() || app_.update_control().restart_required()) {
    app_.hint().set(kFinishUpdatingArm);
    return;
  }
  if (action.kind != ArmKind::capture) {
    std::optional<std::string> refused;
    try {
      arm_checks(action);
    } catch (const ValueError& error) {
      refused = error.what();
    } catch (const OsError& error) {
      refused = error.what();
    }
    if (refused) {
      app_.records().remote_diagnostic(run ? DiagnosticKind::start_error : DiagnosticKind::capture_error,
                                       action_name(action), *refused);
      app_.hint().set(*refused);
      return;
    }
  }
  if (run) app_.settings_control().save_settings();
  countdown(action, reopen ? countdown_seconds : kCountdownSeconds);
}

void RunControl::arm_checks(ArmAction action) {
  settings::limits(Json(app_.clicker_page().rate.get()), Json(app_.clicker_page().seconds.get()));
  const ArmKind kind = action.kind;
  if (kind == ArmKind::start || kind == ArmKind::reopen) app_.settings_control().read_break_settings();
  if (!app_.target()) throw ValueError(std::string(kNoPermitArmed));
  follow_idle_window();
  if (kind == ArmKind::loop_start) app_.calibration().loop_settings_for_start();
  if (kind == ArmKind::reopen) {
    auto_name_handler(sessions::NameInput::submit);
    auto_retry_handler();
  }
  if (kind == ArmKind::start) {
    const bool auto_name = app_.store_name_page().auto_enabled.get();
    const bool retry = app_.retry_popup_page().retry_enabled.get();
    if (auto_name) auto_name_handler();
    if (retry) auto_retry_handler();
    if (app_.clicker_page().until_success.get()) {
      if (!retry) throw ValueError(std::string(kKeepTryingNeedsRetry));
      auto_name_handler(auto_name ? sessions::NameInput::submit : sessions::NameInput::watch);
    }
  }
  // The follow step may have replaced the target.
  const WindowIdentity identity = app_.target()->identity;
  const bool focused = kind == ArmKind::reopen && app_.adapter().foreground() == std::optional(identity);
  // A refused activation is no refusal: the countdown asks the user to focus.
  if (!focused) app_.adapter().activate(identity);
}

void RunControl::countdown(ArmAction action, int seconds) {
  countdown_.reset();
  if (seconds > 0) {
    app_.hint().set(countdown_text(action, seconds));
    countdown_ = app_.after(kCountdownTickMs, [this, action, seconds] { countdown(action, seconds - 1); });
    return;
  }
  std::optional<std::string> failure;
  try {
    act(action);
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = std::string(sessions::kUnexpectedError);
  }
  if (failure) {
    app_.records().remote_diagnostic(DiagnosticKind::capture_error, action_name(action), *failure);
    app_.hint().set(*failure);
  }
}

void RunControl::act(ArmAction action) {
  if (action.kind != ArmKind::capture) follow_idle_window();
  switch (action.kind) {
    case ArmKind::capture: capture_permit(); break;
    case ArmKind::detect: app_.calibration().detect_visible_dialog(); break;
    case ArmKind::header: app_.calibration().capture_dialog(ShopDialog::name, DialogPart::header); break;
    case ArmKind::field: app_.calibration().capture_dialog(ShopDialog::name, DialogPart::field); break;
    case ArmKind::ok: app_.calibration().capture_dialog(ShopDialog::name, DialogPart::ok); break;
    case ArmKind::retry_header: app_.calibration().capture_dialog(ShopDialog::failure, DialogPart::header); break;
    case ArmKind::retry_ok: app_.calibration().capture_dialog(ShopDialog::failure, DialogPart::ok); break;
    case ArmKind::loop_capture: app_.calibration().capture_loop(action.loop); break;
    case ArmKind::loop_sale: app_.calibration().capture_sale(); break;
    case ArmKind::loop_start: start(RunKind::loop); break;
    case ArmKind::test: start(RunKind::test); break;
    case ArmKind::start: start(RunKind::clicks); break;
    case ArmKind::reopen: start_reopen(); break;
  }
  if (!is_run_action(action)) app_.records().remote_diagnostic(DiagnosticKind::capture_success, action_name(action));
}

void RunControl::capture_permit() {
  desktop::DesktopAdapter& desktop = app_.adapter();
  const std::optional<WindowIdentity> window = desktop.foreground();
  if (!window || !is_game_title(desktop.title(window->window))) throw ValueError(std::string(kFocusNotCorvelle));
  const desktop::Point point = desktop.cursor();
  if (desktop.owner(point) != window) throw ValueError(std::string(kHoverPermit));

  // The same window, moved: the old calibrations come along first.
  if (app_.target() && app_.target()->identity == *window) {
    try {
      follow_idle_window();
    } catch (const ValueError&) {
      // A new size or a vanished window: the checks below empty what no
      // longer fits.
    }
  }
  const WindowRect rect = desktop.rect(window->window);
  app_.target() = Target{*window, point, rect};
  const Target& target = *app_.target();

  if (app_.calibration().loop_config().rect) {
    try {
      app_.calibration().follow_window(settings::move_loop_captures(app_.calibration().loop_config(), rect));
    } catch (const ValueError&) {
      // Taken at another size: left as they are, and invalid here.
    }
  }
  capture_window_valid_ = true;

  if (!same_window(app_.calibration().name_dialog().binding, target)) {
    app_.calibration().name_dialog().calibration = {};
    app_.calibration().name_dialog().binding.reset();
    app_.calibration().name_dialog().hint.set(kNameNotConfigured);
  }
  if (!same_window(app_.calibration().failure_popup().binding, target)) {
    app_.calibration().failure_popup().calibration = {};
    app_.calibration().failure_popup().binding.reset();
    app_.calibration().failure_popup().hint.set(kRetryNotConfigured);
  }
  app_.calibration().restore_dialog_captures();

  const std::string at = point_text(point);
  app_.target_hint().set("Captured permit at " + at + " in " + desktop.title(window->window) + ".");
  app_.hint().set("Permit slot " + at + " captured. Focus game; " + app_.hotkeys().toggle.label + " starts.");
  refresh_capture_indicators();
}

// --- stopping and pickup -------------------------------------------------------------

void RunControl::stop() {
  sessions::ClickSession& session = app_.session();
  session.stop();
  app_.cancel(countdown_);
  const std::string count = std::to_string(session.count());
  app_.hint().set(session.reason() + std::string(kClicksSent) + count + ".");
  app_.metric().set(count + std::string(kStoppedMetric));
  app_.break_progress().set(kNotRunning);
}

std::string RunControl::stop_with_reason(std::string_view reason_view) {
  sessions::ClickSession& session = app_.session();
  const std::string reason(reason_view);
  const std::string note(sessions::kReleaseZ);
  session.stop(reason);
  bool noted = session.reason() == reason + note;
  stop();
  noted = noted || session.reason() == std::string(sessions::kStoppedByUser) + note;
  return noted ? note : std::string();
}

void RunControl::start_pickup() {
  sessions::ClickSession& session = app_.session();
  desktop::DesktopAdapter& desktop = app_.adapter();
  try {
    if (std::string reason = app_.poll_loop().run_block_reason(); !reason.empty()) throw ValueError(reason);
    const settings::PickupSettings value =
        settings::pickup_settings(Json(app_.shortcuts_page().pickup_shortcut.get()),
                                  Json(app_.shortcuts_page().pickup_rate.get()), app_.hotkeys());
    const std::optional<WindowIdentity> window = desktop.foreground();
    if (!window || !is_game_title(desktop.title(window->window))) throw ValueError(std::string(kFocusForPickup));
    if (session.active() || counting_down()) throw ValueError(std::string(kStopBeforePickup));
    const WindowRect rect = desktop.rect(window->window);
    session.start_pickup(Target{*window, window_centre(rect), rect}, Json(value.rate));
    app_.poll_loop().schedule_heartbeat(app_.now() + kFirstHeartbeatSeconds);
    app_.records().record_run(RunEvent::pickup_start);
    app_.hint().set(session.reason());
  } catch (const ValueError& error) {
    app_.hint().set(error.what());
  } catch (const OsError& error) {
    app_.hint().set(error.what());
  }
}

// --- game-window tracking ---------------------------------------------------------------

void RunControl::follow_idle_window() {
  if (!app_.target() || app_.session().active()) return;
  const Target old = *app_.target();
  desktop::DesktopAdapter& desktop = app_.adapter();
  if (desktop.identity(old.identity.window) != std::optional(old.identity)) {
    throw ValueError(std::string(kCapturedGameClosed));
  }
  const WindowRect rect = desktop.rect(old.identity.window);
  const settings::Offset offset = settings::window_offset(old.rect, rect);
  if (offset.dx == 0 && offset.dy == 0) return;

  // Everything is computed before anything is replaced.
  const settings::BoundWindow old_bound{old.identity, old.rect};
  const settings::BoundWindow new_bound{old.identity, rect};
  auto moved = [&](const settings::DialogCalibration& cal,
                   const std::optional<settings::BoundWindow>& bound) -> std::optional<settings::DialogCalibration> {
    if (bound != std::optional(old_bound)) return std::nullopt;
    return settings::move_calibration(cal, offset.dx, offset.dy);
  };
  std::optional<settings::DialogCalibration> name =
      moved(app_.calibration().name_dialog().calibration, app_.calibration().name_dialog().binding);
  std::optional<settings::DialogCalibration> retry =
      moved(app_.calibration().failure_popup().calibration, app_.calibration().failure_popup().binding);
  std::optional<settings::LoopSettings> loop;
  if (app_.calibration().loop_config().rect == old.rect) {
    loop = settings::move_loop_captures(app_.calibration().loop_config(), rect);
  }

  if (name) {
    app_.calibration().name_dialog().calibration = std::move(*name);
    app_.calibration().name_dialog().binding = new_bound;
  }
  if (retry) {
    app_.calibration().failure_popup().calibration = std::move(*retry);
    app_.calibration().failure_popup().binding = new_bound;
  }
  if (loop) app_.calibration().follow_window(std::move(*loop));
  app_.target() = Target{old.identity, {old.point.x + offset.dx, old.point.y + offset.dy}, rect};
  capture_window_valid_ = true;
}

void RunControl::check_capture_window() {
  if (!app_.target()) {
    capture_window_valid_ = true;
  } else {
    try {
      follow_idle_window();
      const Target& target = *app_.target();
      desktop::DesktopAdapter& desktop = app_.adapter();
      capture_window_valid_ = desktop.identity(target.identity.window) == std::optional(target.identity) &&
                              desktop.rect(target.identity.window) == target.rect;
    } catch (const ValueError&) {
      capture_window_valid_ = false;
    } catch (const OsError&) {
      capture_window_valid_ = false;
    }
  }
  refresh_capture_indicators();
}

// --- capture indicators and confirmation mode -----------------------------------------------

void RunControl::refresh_capture_indicators() {
  pages::refresh_setup_summary(app_);
  const settings::CaptureIndicators flags = settings::capture_indicators(
      app_.target(), app_.calibration().name_dialog().calibration, app_.calibration().name_dialog().binding,
      app_.calibration().failure_popup().calibration, app_.calibration().failure_popup().binding,
      capture_window_valid());
  const settings::Confirm confirm = app_.clicker_page().confirm();
  for (const KeyedWidget<settings::CaptureItem>& detail : indicators_.details) {
    const IndicatorLabel label = detail_label(detail.key, flags, confirm);
    app_.widget_call(detail.path, {"configure", "-text", label.text, "-style", label.style});
  }
  for (const std::string& button : app_.mouse_capture_buttons()) {
    app_.set_state(button, confirm == settings::Confirm::mouse);
  }
  const bool capture_again = app_.target().has_value() && !capture_window_valid();
  for (const KeyedWidget<CaptureBadge>& badge : indicators_.badges) {
    const IndicatorLabel label = badge_label(badge.key, flags, confirm, capture_again);
    app_.widget_call(badge.path, {"configure", "-text", label.text, "-style", label.style});
  }
}

void RunControl::change_confirmation_mode() {
  stop();
  refresh_capture_indicators();
  app_.hint().set(app_.clicker_page().confirm_enter.get() ? kEnterModeHint : kMouseModeHint);
}

// --- shortcut polling -----------------------------------------------------------------------

ShortcutEdges::Fired ShortcutEdges::update(const HeldShortcuts& held) {
  Fired fired;
  const bool was_loop = loop_;
  const bool was_pickup = pickup_;
  loop_ = held.loop;
  pickup_ = held.pickup;
  if (!ready_) {
    ready_ = !held.toggle && !held.emergency && !held.reopen && !held.pickup && !held.loop;
    toggle_ = held.toggle;
    reopen_ = held.reopen;
    return fired;
  }
  fired.armed = true;
  fired.toggle = held.toggle && !toggle_;
  fired.reopen = held.reopen && !reopen_;
  fired.loop = held.loop && !was_loop;
  fired.pickup = held.pickup && !was_pickup;
  toggle_ = held.toggle;
  reopen_ = held.reopen;
  return fired;
}

void ShortcutEdges::disarm() {
  ready_ = false;
  toggle_ = false;
  reopen_ = false;
}

void RunControl::poll_hotkeys() {
  desktop::DesktopAdapter& desktop = app_.adapter();
  sessions::ClickSession& session = app_.session();
  HeldShortcuts held;
  held.toggle = held_keys(desktop, app_.hotkeys().toggle.keys, false);
  held.emergency = held_keys(desktop, app_.hotkeys().stop.keys, false);
  held.reopen = held_keys(desktop, app_.hotkeys().reopen.keys, true);
  held.pickup = app_.pickup_hotkey() && held_keys(desktop, app_.pickup_hotkey()->keys, true);
  held.loop = held_keys(desktop, app_.loop_hotkey().keys, true);

  const ShortcutEdges::Fired fired = edges_.update(held);
  // The emergency stop acts armed or not, on every poll while it is held.
  if (held.emergency) {
    stop();
    return;
  }
  if (!fired.armed) return;
  if (int{held.toggle} + int{held.reopen} + int{held.pickup} + int{held.loop} >= 2) {
    stop();
    edges_.disarm();
    app_.hint().set(kOneShortcutOnly);
    return;
  }

  const bool busy = countdown_.has_value() || session.active();
  auto game_in_front = [&] { return desktop.foreground() == std::optional(app_.target()->identity); };

  if (fired.loop) {
    if (busy) {
      stop();
    } else if (!app_.target()) {
      app_.hint().set(kLoopNeedsPermit);
    } else if (!game_in_front()) {
      app_.hint().set(kLoopNeedsFocus);
    } else {
      arm(ArmKind::loop_start);
    }
    return;
  }
  if (fired.pickup) {
    if (session.active() && session.pickup_mode()) {
      stop();
    } else if (busy) {
      app_.hint().set(kStopBeforePickup);
    } else {
      start_pickup();
    }
    return;
  }
  if (fired.reopen) {
    if (busy) {
      app_.hint().set(kReopenWhileBusy);
    } else if (!app_.target()) {
      app_.hint().set(kReopenNeedsPermit);
    } else if (!game_in_front()) {
      app_.hint().set(kReopenNeedsFocus);
    } else {
      arm(ArmKind::reopen, 0);
    }
    return;
  }
  if (fired.toggle) {
    if (busy) {
      stop();
    } else {
      start();
    }
  }
}

// --- starting runs -----------------------------------------------------------------------

void RunControl::start(RunKind kind) {
  const bool test = kind == RunKind::test;
  const bool loop = kind == RunKind::loop;
  sessions::ClickSession& session = app_.session();
  auto fail = [&](const Error& error) {
    const std::string text = error.what();
    // Only a run this start began itself can be active here.
    if (loop) session.stop(kRelistSetupFailed);
    app_.records().remote_diagnostic(DiagnosticKind::start_error, run_kind_name(kind), text);
    app_.hint().set(text);
  };
  try {
    if (std::string reason = app_.poll_loop().run_block_reason(); !reason.empty()) throw ValueError(reason);
    std::optional<settings::LoopSettings> loop_settings;
    if (loop) loop_settings = app_.calibration().loop_settings_for_start();
    const bool keep_trying = (app_.clicker_page().until_success.get() || loop) && !test;
    const bool auto_name = app_.store_name_page().auto_enabled.get();
    const bool retry = app_.retry_popup_page().retry_enabled.get();
    if (keep_trying && !retry) throw ValueError(std::string(kKeepTryingNeedsRetry));
    std::unique_ptr<sessions::AutoName> name;
    if (!test && (auto_name || keep_trying)) {
      name = auto_name_handler(auto_name ? sessions::NameInput::submit : sessions::NameInput::watch);
    }
    std::unique_ptr<sessions::AutoRetry> retry_handler;
    if (!test && retry) retry_handler = auto_retry_handler();

    // The target and both texts first, then the Pacing page, which only a
    // normal run reads.
    const std::optional<Target> target = app_.target();
    const Json rate(app_.clicker_page().rate.get());
    const Json seconds(app_.clicker_page().seconds.get());
    if (test) {
      session.start_test(target, rate, seconds, kTestClickLimit);
    } else if (loop) {
      session.start(target, rate, seconds);
    } else {
      const settings::BreakConfig pacing = app_.settings_control().read_break_settings();
      session.start(target, rate, seconds, pacing);
    }
    session.attach_name(std::move(name));
    session.attach_retry(std::move(retry_handler));
    session.set_until_success(keep_trying);
    if (loop_settings) session.attach_loop(*loop_settings);
    app_.poll_loop().schedule_heartbeat(app_.now() + kFirstHeartbeatSeconds);
    app_.records().record_run(RunEvent::start, {{"until_success", keep_trying},
                                                {"seconds", settings::to_float(seconds)},
                                                {"breaks", session.break_config().to_json()}});
    app_.hint().set(session.reason());
  } catch (const ValueError& error) {
    fail(error);
  } catch (const OsError& error) {
    fail(error);
  }
}

void RunControl::start_reopen() {
  sessions::ClickSession& session = app_.session();
  desktop::DesktopAdapter& desktop = app_.adapter();
  auto fail = [&](const Error& error) {
    const std::string text = error.what();
    app_.records().remote_diagnostic(DiagnosticKind::start_error, action_name(ArmKind::reopen), text);
    app_.hint().set(text);
  };
  try {
    if (std::string reason = app_.poll_loop().run_block_reason(); !reason.empty()) throw ValueError(reason);
    if (!app_.target()) throw ValueError(std::string(kReopenNoPermit));
    const Target target = *app_.target();
    // Always submitted, whatever the automatic-name option says.
    std::unique_ptr<sessions::AutoName> name = auto_name_handler(sessions::NameInput::submit);
    std::unique_ptr<sessions::AutoRetry> retry = auto_retry_handler();
    retry->set_unlimited(true);
    settings::BreakConfig pacing = app_.settings_control().read_break_settings();
    pacing.enabled = false;

    session.set_target(target);
    session.check_target();
    const desktop::ScreenFrame frame = desktop.frame(target.identity);
    const recognition::OwnerStoreMatch store = recognition::detect_owner_store(frame);
    const sessions::OwnerPoints owner{{store.button.x + target.rect.left, store.button.y + target.rect.top},
                                      {store.sold.x + target.rect.left, store.sold.y + target.rect.top}};
    // Samples both points now, before the run begins.
    auto close =
        std::make_unique<sessions::CloseReopen>(desktop, target, owner, app_.hotkeys().stop.keys, app_.clock());

    session.start(target, Json(app_.clicker_page().rate.get()), Json(app_.clicker_page().seconds.get()), pacing);
    name->set_poll_interval(kReopenNamePollSeconds);
    session.attach_name(std::move(name));
    session.attach_retry(std::move(retry));
    session.set_until_success(true);
    session.attach_reopen(std::move(close));
    app_.poll_loop().schedule_heartbeat(app_.now() + kFirstHeartbeatSeconds);
    app_.records().record_run(RunEvent::close_reopen_start);
    app_.hint().set(kReopenStarted);
  } catch (const ValueError& error) {
    fail(error);
  } catch (const OsError& error) {
    fail(error);
  }
}

// --- dialog handler builders -----------------------------------------------------------------

std::unique_ptr<sessions::AutoName> RunControl::auto_name_handler(sessions::NameInput input) {
  if (!app_.target() || !same_window(app_.calibration().name_dialog().binding, *app_.target()))
    throw ValueError(std::string(kNameOtherWindow));
  const settings::Confirm confirm = app_.clicker_page().confirm();
  const settings::DialogCalibration& cal = app_.calibration().name_dialog().calibration;
  // A handler that only watches sends nothing, so it needs no more than
  // Enter confirmation does.
  const settings::Confirm needs = input == sessions::NameInput::submit ? confirm : settings::Confirm::enter;
  if (!settings::complete(cal, settings::ShopDialog::name, needs)) throw ValueError(std::string(kNameIncomplete));
  return std::make_unique<sessions::AutoName>(app_.adapter(), *app_.target(), cal,
                                              app_.store_name_page().store_name.get(), app_.hotkeys().stop.keys,
                                              app_.clock(), input, confirm);
}

std::unique_ptr<sessions::AutoRetry> RunControl::auto_retry_handler() {
  const settings::Confirm confirm = app_.clicker_page().confirm();
  const settings::DialogCalibration& cal = app_.calibration().failure_popup().calibration;
  if (!app_.target() || !same_window(app_.calibration().failure_popup().binding, *app_.target()) ||
      !settings::complete(cal, settings::ShopDialog::failure, confirm)) {
    throw ValueError(std::string(kRetryIncomplete));
  }
  const sessions::RetryLimit limit =
      app_.clicker_page().until_success.get() ? sessions::RetryLimit::unlimited : sessions::RetryLimit::limited;
  return std::make_unique<sessions::AutoRetry>(app_.adapter(), *app_.target(), cal, app_.hotkeys().stop.keys,
                                               app_.clock(), limit, confirm);
}

}  // namespace corv::app
