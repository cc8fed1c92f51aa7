#include "app/update_control.h"

#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "app/corv_app.h"
#include "app/pages.h"
#include "core/errors.h"
#include "sessions/click_session.h"
#include "settings/autosave.h"
#include "updates/fetch/identity.h"
#include "updates/fetch/version.h"
#include "updates/native/handoff.h"
#include "updates/native/install.h"

namespace corv::app {

std::string required_message(std::string_view version) {
  return std::string(kRequiredPrefix) + std::string(version) + std::string(kRequiredSuffix);
}

namespace {

std::string install_failed_text(std::string_view error) {
  return std::string(kInstallFailedPrefix) + std::string(error) + std::string(kInstallFailedSuffix);
}

}  // namespace

// --- the pump -----------------------------------------------------------------------

void UpdateControl::poll_updates() {
  if (app_.closed()) return;
  timer_.reset();
  auto rearm = [this] {
    if (!app_.closed()) timer_ = app_.after(kUpdatePumpMs, [this] { poll_updates(); });
  };
  try {
    pass();
  } catch (...) {
    // A failing step must not end the pump: the flags it keeps would
    // otherwise never change again. The timer reports the error.
    rearm();
    throw;
  }
  rearm();
}

void UpdateControl::start() {
  flow_.next = app_.now() + kFirstUpdateCheckSeconds;
  timer_ = app_.after(kFirstUpdatePumpMs, [this] { poll_updates(); });
  check_timer_ = app_.after(kFirstUpdateCheckMs, [this] { check_for_updates(); });
}

void UpdateControl::stop() {
  app_.cancel(timer_);
  app_.cancel(check_timer_);
}

std::string UpdateControl::run_block_reason() const {
  if (flow_.required) return std::string(kUpdateRequiredGate);
  if (flow_.busy || flow_.restart_required) return std::string(kFinishUpdatingGate);
  return {};
}

void UpdateControl::pass() {
  app_.records().refresh_identity();

  while (std::optional<UpdateEvent> event = events_.try_pop()) apply(*event);

  // Once per pass, after every event, so the buttons show where the flow
  // ended up rather than where it passed through.
  const bool open = run_block_reason().empty();
  for (const std::string* button :
       {&app_.clicker_page().start_button, &app_.clicker_page().test_button, &app_.clicker_page().reopen_button}) {
    app_.set_state(*button, open);
  }

  if (app_.now() >= flow_.next) check_for_updates();
}

void UpdateControl::apply(const UpdateEvent& event) {
  std::visit([this](const auto& e) { apply_one(e); }, event);
}

void UpdateControl::apply_one(const UpdateChecked& event) {
  flow_.checking = false;
  // A result that finds an install running or a restart pending is stale:
  // the release it names can no longer be the one to install.
  if (flow_.busy || flow_.restart_required) return;
  if (event.manifest) {
    require_update(*event.manifest);
  } else if (!flow_.required) {
    hint_.set(kLatestText);
  }
}

void UpdateControl::apply_one(const UpdateCheckFailed& event) {
  flow_.checking = false;
  if (flow_.busy) return;
  hint_.set(event.text);
}

void UpdateControl::apply_one(const UpdateInstalled&) {
  flow_.busy = false;
  flow_.restart_required = true;
  app_.set_state(widgets_.restart_button, true);
  hint_.set(kInstalledText);
  app_.hint().set(kInstalledHint);
}

void UpdateControl::apply_one(const UpdateInstallFailed& event) {
  flow_.busy = false;
  hint_.set(install_failed_text(event.text));
  app_.hint().set(kInstallFailedHint);
}

// --- checks ---------------------------------------------------------------------------

void UpdateControl::check_for_updates() {
  if (flow_.busy || flow_.restart_required || flow_.checking) return;
  flow_.checking = true;
  flow_.next = app_.now() + kUpdateCheckSeconds;
  hint_.set(kCheckingText);
  app_.set_state(widgets_.install_button, false);

  // The worker gets copies of all it reads; of the application it touches
  // only the queue, which outlives it (the application joins it first).
  UpdateEventQueue* queue = &events_;
  std::shared_ptr<std::atomic<bool>> abandoned = abandoned_;
  auto worker = [queue, abandoned, target = setup_.native_target, base = setup_.base] {
    UpdateEvent event;
    try {
      event = UpdateChecked{updates::check_native_update(target, updates::VERSION, base, updates::TransferLimits{},
                                                         [abandoned] { return abandoned->load(); })};
    } catch (const std::exception& error) {
      event = UpdateCheckFailed{std::string(kCheckUnavailablePrefix) + error.what()};
    } catch (...) {
      event = UpdateCheckFailed{std::string(kCheckUnavailablePrefix) + std::string(kUnknownError)};
    }
    queue->push(std::move(event));
  };
  try {
    app_.threads()->start(std::move(worker));
  } catch (const std::system_error& error) {
    // No worker, so no event will come: the check ends here as a failed
    // one would, and the next is due as usual.
    apply(UpdateCheckFailed{std::string(kCheckUnavailablePrefix) + error.what()});
  }
}

void UpdateControl::abandon_checks() { abandoned_->store(true); }

void UpdateControl::require_update(const updates::ReleaseManifest& manifest) {
  if (flow_.busy || flow_.restart_required) return;
  if (flow_.manifest && updates::version(manifest.version) < updates::version(flow_.manifest->version)) {
    return;
  }
  flow_.manifest = manifest;
  flow_.required = true;
  const std::string message = required_message(manifest.version);
  // The note about a key left held must outlive the required-update text.
  const std::string note = app_.run().stop_with_reason(message);
  app_.hint().set(message + note);
  hint_.set(message);
  app_.set_state(widgets_.install_button, true);
  app_.navigate(PageId::updates);
  if (!widgets_.panel.empty()) app_.reveal_details(widgets_.panel);
}

// --- install and restart ----------------------------------------------------------------

void UpdateControl::install_update() {
  if (flow_.busy || flow_.restart_required || !flow_.manifest) return;
  app_.settings_control().save_settings();
  app_.run().stop();
  flow_.busy = true;
  app_.set_state(widgets_.install_button, false);
  hint_.set(kDownloadingText);
  app_.hint().set(kInstallingHint);

  UpdateEventQueue* queue = &events_;
  auto worker = [queue, manifest = *flow_.manifest, target = setup_.native_target, root = setup_.root,
                 base = setup_.base] {
    UpdateEvent event;
    try {
      std::filesystem::path entry = updates::download_native(manifest, target, updates::VERSION, root, base);
      event = UpdateInstalled{entry.string()};
    } catch (const std::exception& error) {
      event = UpdateInstallFailed{error.what()};
    } catch (...) {
      event = UpdateInstallFailed{std::string(kUnknownError)};
    }
    queue->push(std::move(event));
  };
  try {
    app_.threads()->start(std::move(worker));
  } catch (const std::system_error& error) {
    // Without this the install would count as running for good, and the
    // window could never be closed.
    apply(UpdateInstallFailed{error.what()});
  }
}

void UpdateControl::restart() {
  if (!flow_.restart_required || flow_.busy) return;
  // Settings this build cannot save would be lost to the new build without
  // a word, and a window kept open for them would hold the folder it waits
  // for: the first refused save starts nothing and says why. As with a
  // close, the press after it goes ahead, or a folder that cannot be
  // written would never let the new build start.
  if (const std::optional<settings::SaveOutcome> failed = app_.settings_control().save_before_close()) {
    app_.show_save_failure(*failed);
    return;
  }
  try {
    std::optional<std::filesystem::path> entry =
        updates::installed_entry(setup_.native_target, updates::VERSION, setup_.root);
    if (!entry) throw OsError(std::string(kAppNotFound));
    setup_.launch(updates::launch_command(*entry, setup_.native_target));
  } catch (const OsError& error) {
    // The suffix starts the next sentence; an error text that already ends
    // one keeps its own period only.
    const std::string text = error.what();
    std::string_view suffix = kRestartFailedSuffix;
    if (!text.empty() && text.back() == '.') suffix.remove_prefix(1);
    hint_.set(std::string(kRestartFailedPrefix) + text + std::string(suffix));
    return;
  }
  // The new build runs: this one must go, or there would be two windows.
  app_.close_for_restart();
}

}  // namespace corv::app
