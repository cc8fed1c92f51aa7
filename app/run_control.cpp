#include "app/run_control.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/corv_app.h"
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
using sessions::NameInput;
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

// --- arming and the countdown ------------------------------------------------------

void RunControl::arm(ArmAction action, int countdown_seconds) {
  const bool reopen = action.kind == ArmKind::reopen;
  countdown_seconds = std::max(0, countdown_seconds);
  stop();

  const std::optional<Target>& target = app_.calibration().target();
  if (reopen && countdown_seconds == 0) {
    if (!target || app_.adapter().foreground() != std::optional(target->identity)) {
      app_.hint().set(kFastReopenFocus);
      return;
    }
  }
  const bool run = is_run_action(action);
  if (run) {
    if (std::string reason = app_.update_control().run_block_reason(); !reason.empty()) {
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
  Calibration& calibration = app_.calibration();
  if (!calibration.target()) throw ValueError(std::string(kNoPermitArmed));
  calibration.follow_idle_window();
  if (kind == ArmKind::loop_start) calibration.loop_settings_for_start();
  if (kind == ArmKind::reopen) {
    auto_name_handler(NameInput::submit);
    auto_retry_handler();
  }
  if (kind == ArmKind::start) {
    const bool auto_name = app_.store_name_page().auto_enabled.get();
    const bool retry = app_.retry_popup_page().retry_enabled.get();
    if (auto_name) auto_name_handler();
    if (retry) auto_retry_handler();
    if (app_.clicker_page().until_success.get()) {
      if (!retry) throw ValueError(std::string(kKeepTryingNeedsRetry));
      auto_name_handler(auto_name ? NameInput::submit : NameInput::watch);
    }
  }
  // The follow step may have replaced the target.
  const WindowIdentity identity = calibration.target()->identity;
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
  if (action.kind != ArmKind::capture) app_.calibration().follow_idle_window();
  switch (action.kind) {
    case ArmKind::capture: app_.calibration().capture_permit(); break;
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

// --- stopping and pickup -------------------------------------------------------------

void RunControl::stop() {
  sessions::ClickSession& session = app_.session();
  session.stop();
  app_.cancel(countdown_);
  const std::string count = std::to_string(session.count());
  // Built by appending: GCC 12 at -O3 misreads string + string&& here as an
  // overlapping copy and fails the build under -Werror.
  std::string hint = session.reason();
  hint.append(kClicksSent).append(count).append(".");
  app_.hint().set(hint);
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
    if (std::string reason = app_.update_control().run_block_reason(); !reason.empty()) throw ValueError(reason);
    const ShortcutEditing& shortcuts = app_.shortcut_editing();
    const settings::PickupSettings value = settings::pickup_settings(
        Json(shortcuts.page().pickup_shortcut.get()), Json(shortcuts.page().pickup_rate.get()), shortcuts.hotkeys());
    const std::optional<WindowIdentity> window = desktop.foreground();
    if (!window || !is_game_title(desktop.title(window->window))) throw ValueError(std::string(kFocusForPickup));
    if (session.active() || counting_down()) throw ValueError(std::string(kStopBeforePickup));
    const WindowRect rect = desktop.rect(window->window);
    session.start_pickup(Target{*window, window_centre(rect), rect}, Json(value.rate));
    app_.records().record_run(RunEvent::pickup_start);
    app_.hint().set(session.reason());
  } catch (const ValueError& error) {
    app_.hint().set(error.what());
  } catch (const OsError& error) {
    app_.hint().set(error.what());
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
    if (std::string reason = app_.update_control().run_block_reason(); !reason.empty()) throw ValueError(reason);
    std::optional<settings::LoopSettings> loop_settings;
    if (loop) loop_settings = app_.calibration().loop_settings_for_start();
    const bool keep_trying = (app_.clicker_page().until_success.get() || loop) && !test;
    const bool auto_name = app_.store_name_page().auto_enabled.get();
    const bool retry = app_.retry_popup_page().retry_enabled.get();
    if (keep_trying && !retry) throw ValueError(std::string(kKeepTryingNeedsRetry));
    std::unique_ptr<sessions::AutoName> name;
    if (!test && (auto_name || keep_trying)) {
      name = auto_name_handler(auto_name ? NameInput::submit : NameInput::watch);
    }
    std::unique_ptr<sessions::AutoRetry> retry_handler;
    if (!test && retry) retry_handler = auto_retry_handler();

    // The target and both texts first, then the Pacing page, which only a
    // normal run reads.
    const std::optional<Target> target = app_.calibration().target();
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
    if (std::string reason = app_.update_control().run_block_reason(); !reason.empty()) throw ValueError(reason);
    if (!app_.calibration().target()) throw ValueError(std::string(kReopenNoPermit));
    const Target target = *app_.calibration().target();
    // Always submitted, whatever the automatic-name option says.
    std::unique_ptr<sessions::AutoName> name = auto_name_handler(NameInput::submit);
    std::unique_ptr<sessions::AutoRetry> retry = auto_retry_handler(sessions::RetryLimit::unlimited);
    settings::BreakConfig pacing = app_.settings_control().read_break_settings();
    pacing.enabled = false;

    session.set_target(target);
    session.check_target();
    const desktop::ScreenFrame frame = desktop.frame(target.identity);
    const recognition::OwnerStoreMatch store = recognition::detect_owner_store(frame);
    const sessions::OwnerPoints owner{{store.button.x + target.rect.left, store.button.y + target.rect.top},
                                      {store.sold.x + target.rect.left, store.sold.y + target.rect.top}};
    // Samples both points now, before the run begins.
    auto close = std::make_unique<sessions::CloseReopen>(desktop, target, owner,
                                                         app_.shortcut_editing().hotkeys().stop.keys, app_.clock());

    session.start(target, Json(app_.clicker_page().rate.get()), Json(app_.clicker_page().seconds.get()), pacing);
    name->set_poll_interval(kReopenNamePollSeconds);
    session.attach_name(std::move(name));
    session.attach_retry(std::move(retry));
    session.set_until_success(true);
    session.attach_reopen(std::move(close));
    app_.records().record_run(RunEvent::close_reopen_start);
    app_.hint().set(kReopenStarted);
  } catch (const ValueError& error) {
    fail(error);
  } catch (const OsError& error) {
    fail(error);
  }
}

// --- dialog handler builders -----------------------------------------------------------------

std::unique_ptr<sessions::AutoName> RunControl::auto_name_handler(NameInput input) {
  const settings::Confirm confirm = app_.clicker_page().confirm();
  const settings::DialogCalibration& cal = app_.calibration().name_dialog_for_run(input, confirm);
  return std::make_unique<sessions::AutoName>(
      app_.adapter(), *app_.calibration().target(), cal, app_.store_name_page().store_name.get(),
      app_.shortcut_editing().hotkeys().stop.keys, app_.clock(), input, confirm);
}

std::unique_ptr<sessions::AutoRetry> RunControl::auto_retry_handler(std::optional<sessions::RetryLimit> limit) {
  const settings::Confirm confirm = app_.clicker_page().confirm();
  const settings::DialogCalibration& cal = app_.calibration().failure_popup_for_run(confirm);
  if (!limit) {
    limit = app_.clicker_page().until_success.get() ? sessions::RetryLimit::unlimited : sessions::RetryLimit::limited;
  }
  return std::make_unique<sessions::AutoRetry>(app_.adapter(), *app_.calibration().target(), cal,
                                               app_.shortcut_editing().hotkeys().stop.keys, app_.clock(), *limit,
                                               confirm);
}

// --- confirmation mode -----------------------------------------------------------------------

void RunControl::change_confirmation_mode() {
  stop();
  app_.calibration().refresh_capture_indicators();
  app_.hint().set(app_.clicker_page().confirm() == settings::Confirm::enter ? kEnterModeHint : kMouseModeHint);
}

}  // namespace corv::app
