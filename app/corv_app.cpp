#include "app/corv_app.h"

#include <algorithm>
#include <stdexcept>

#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "core/errors.h"
#include "desktop/macos/mac_desktop.h"
#include "desktop/windows/desktop.h"
#include "settings/files.h"
#include "settings/limits.h"
#include "settings/text.h"
#include "updates/fetch/fetch.h"
#include "updates/fetch/identity.h"
#include "updates/native/data.h"
#include "updates/updates.h"

namespace corv::app {

namespace fs = std::filesystem;

// --- settings location and siblings --------------------------------------------

fs::path resolve_settings_path(const AppDeps& deps) {
  if (deps.settings_path) return *deps.settings_path;
  const std::string target = deps.native_target.value_or(updates::NATIVE_TARGET);
  if (!target.empty()) {
    fs::path compiled = deps.compiled_settings ? deps.compiled_settings() : updates::compiled_settings(deps.arguments);
    if (!compiled.empty()) return compiled;
  }
  fs::path folder = deps.program_folder.empty() ? updates::running_executable().parent_path() : deps.program_folder;
  return folder / settings::kShortcutsFileName;
}

fs::path sibling(const fs::path& settings_path, std::string_view name) {
  return settings_path.parent_path() / fs::path(std::string(name));
}

// --- the reporter ----------------------------------------------------------------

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

namespace {

std::unique_ptr<journal::DiagnosticReporter> make_reporter(const AppDeps& deps) {
  journal::Transport transport = deps.transport;
  if (!transport) {
    if (auto configured = updates::diagnostics_transport()) {
      transport = *configured;
    } else {
      // No service configured: there is nowhere to deliver to.
      transport = [](const std::string&, const Json&, const std::string&, const journal::OneShotEvent&) {};
    }
  }
  // The sender runs on the application's threads (see ReporterSlot), so
  // the render check can keep it from starting.
  return std::make_unique<journal::DiagnosticReporter>(deps.installation, std::move(transport), updates::VERSION,
                                                       false);
}

std::vector<tk::StringVar> shortcut_texts(const tk::Interp& root, const settings::ActionHotkeys& hotkeys) {
  std::vector<tk::StringVar> vars;
  for (const settings::Hotkey* hotkey : hotkeys.all()) vars.emplace_back(root, hotkey->label);
  return vars;
}

}  // namespace

// --- construction ----------------------------------------------------------------

std::shared_ptr<desktop::DesktopAdapter> CorvApp::choose_desktop(const AppDeps& deps) {
  if (deps.desktop) return deps.desktop;
  if (deps.pick == DesktopPick::windows) return std::make_shared<desktop::windows::Desktop>();
  return std::make_shared<desktop::macos::MacDesktop>(desktop::macos::make_screen_frame);
}

CorvApp::CorvApp(tk::Interp root_in, AppDeps deps)
    : root(std::move(root_in)),
      scheduler(deps.scheduler ? deps.scheduler : std::make_shared<tk::TclScheduler>(root)),
      clock(deps.clock ? deps.clock : std::function<double()>(sessions::monotonic_seconds)),
      threads(deps.threads ? deps.threads : std::make_shared<SystemThreads>()),
      native_target(deps.native_target.value_or(updates::NATIVE_TARGET)),
      token_source(deps.diagnostic_token),
      update_base(deps.update_base.empty() ? std::string(updates::BASE) : deps.update_base),
      update_root(deps.update_root),
      launch(deps.launch ? deps.launch : updates::start_process),
      ops(default_ops(*this)),
      desktop_(choose_desktop(deps)),
      session(std::make_unique<sessions::ClickSession>(*desktop_, clock)),
      settings_path(resolve_settings_path(deps)),
      preferences_(settings::read_preferences(settings_control_.preferences_file())),
      journal_(sibling(settings_path, journal::RUN_LOG_NAME), deps.wall_clock),
      diagnostics(make_reporter(deps), threads),
      hotkeys(settings::load_action_hotkeys(settings_path)),
      pickup_(settings::read_pickup_settings(shortcut_editing_.pickup_file())),
      pickup_hotkey(settings::parse_hotkey(pickup_.shortcut)),
      loop_hotkey(settings::load_loop_hotkey(settings_path, hotkeys, pickup_hotkey)),
      pickup_shortcut(root, pickup_.shortcut),
      pickup_rate(root, settings::text_form(Json(pickup_.rate))),
      confirm_enter(root, preferences_.confirm_enter),
      close_escape(root, preferences_.close_escape),
      status(root, RunRecords::last_stop_text(journal_.last_stop())),
      hint(status.hint),
      target_hint(status.target_hint),
      metric(status.metric),
      last_stop_hint(status.last_stop_hint),
      rate(root, settings::text_form(preferences_.rate)),
      seconds(root, settings::text_form(preferences_.seconds)),
      until_success(root, preferences_.until_success),
      auto_enabled(root, preferences_.auto_enabled),
      store_name(root, preferences_.store_name),
      name_dialog{{}, std::nullopt, tk::StringVar(root, kDialogHintInitial)},
      retry_enabled(root, preferences_.retry_enabled),
      failure_popup{{}, std::nullopt, tk::StringVar(root, kRetryHintInitial)},
      shortcut_vars(shortcut_texts(root, hotkeys)),
      loop_shortcut(root, loop_hotkey.label),
      active_hotkeys(root),
      pickup_warning(root),
      break_progress(root, kBreakProgressInitial),
      permission_hint(root) {
  session->set_stop_hook([this](const std::string& reason) { records_.record_session_stop(reason); });
  session->set_stop_keys(hotkeys.stop.keys);
  settings_control_.attach();
  if (root.has_tk()) {
    build_window();
  } else {
    pages::check_saved_pickup(*this);
  }
  wire();
  report_unreadable_settings();
}

namespace {

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names, std::string_view suffix = {}) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
    out += suffix;
  }
  return out;
}

}  // namespace

void CorvApp::report_unreadable_settings() {
  // The files whose defaults replace them at the first save, after keeping
  // them aside; without a word the user would find the settings reset.
  const std::pair<const fs::path*, std::function<bool(const fs::path&)>> files[] = {
      {&settings_control_.preferences_file(),
       [](const fs::path& p) { return settings::load_preferences(p).has_value(); }},
      {&settings_control_.break_file(), [](const fs::path& p) { return settings::load_break_config(p).has_value(); }},
      {&calibration_.loop_file(), [](const fs::path& p) { return settings::load_loop_settings(p).has_value(); }},
  };
  std::vector<std::string> names;
  for (const auto& [path, loads] : files) {
    if (settings::unloadable(*path, loads)) names.push_back(path->filename().string());
  }
  if (names.empty()) return;
  hint.set(std::string(kUnreadablePrefix) + listed(names) +
           std::string(names.size() == 1 ? kUnreadableOne : kUnreadableMany) + listed(names, settings::kInvalidSuffix) +
           std::string(kUnreadableEnd));
}

void CorvApp::build_window() {
  window = std::make_unique<Shell>(root, updates::VERSION, status);
  capture_badges = window->capture_badges();
  pages::build_clicker(*this);
  pages::build_store_name(*this);
  pages::build_retry_popup(*this);
  pages::build_shortcuts(*this);
  pages::build_pacing(*this);
  pages::build_updates(*this);
  pages::build_loop_section(*this);
  pages::build_run_bar(*this);
}

void CorvApp::wire() {
  VarTable<tk::Var*> preference_vars;
  for (const settings::PreferenceDefault& row : settings::PREFERENCE_DEFAULTS) {
    auto field = [this](std::string_view key) -> tk::Var* {
      if (key == "rate") return &rate;
      if (key == "seconds") return &seconds;
      if (key == "confirm_enter") return &confirm_enter;
      if (key == "until_success") return &until_success;
      if (key == "auto_enabled") return &auto_enabled;
      if (key == "retry_enabled") return &retry_enabled;
      if (key == "store_name") return &store_name;
      if (key == "close_escape") return &close_escape;
      return nullptr;
    };
    tk::Var* var = field(row.key);
    if (var == nullptr) throw std::logic_error("No window variable for preference " + std::string(row.key));
    preference_vars.emplace_back(std::string(row.key), var);
  }
  settings_control_.bind_preferences(std::move(preference_vars));
  add_save_traces(*this);
  poll_loop_.attach();
  if (window) window->initialize_accessibility();
  add_refresh_traces(*this);
  navigate(kUpdatesPage);
  run_.refresh_capture_indicators();
  if (window) {
    tk::Callback on_close = command([this] { close(); });
    root.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", on_close.command});
    // On macOS the application menu's Quit, Cmd-Q and the Dock's Quit call
    // this command instead of the close request; they must save and be
    // refused during an install just the same.
    root.call({"namespace", "eval", "::tk::mac", ""});
    std::vector<tk::Obj> alias{"interp", "alias", "", kMacQuitCommand, ""};
    for (const std::string& word : root.call_list({"lrange", on_close.command, 0, "end"})) alias.emplace_back(word);
    root.call(alias);
  }
  timer = after(kFirstPollMs, [this] { poll_loop_.poll(); });
  update_control_.schedule_first_check(clock() + kFirstUpdateCheckSeconds);
  update_control_.pump_timer() = after(kFirstUpdatePumpMs, [this] { update_control_.poll_updates(); });
  check_timer = after(kFirstUpdateCheckMs, [this] { update_control_.check_for_updates(); });
}

CorvApp::~CorvApp() {
  // Nothing of this object may run once it is gone: its timers, its
  // handlers and the session's stop hook.
  closed_ = true;
  for (TimerId id : timers_) scheduler->cancel(id);
  timers_.clear();
  session->set_stop_hook(nullptr);
  for (std::uint64_t id : handlers_) root.forget(id);
  // The workers post into fields of this object, so they end before any
  // field goes: a check gives up its request, the reporter's sender stops.
  update_control_.abandon_checks();
  diagnostics->close();
  threads->join();
}

// --- close -------------------------------------------------------------------------

namespace {

// The page whose value a failed save step could not store.
std::string_view page_holding(const CorvApp& app, settings::SettingsStep step) {
  switch (step) {
    case settings::SettingsStep::clicker: {
      // The store name is the one preference that lives on its own page.
      try {
        settings::name_text(app.store_name.get());
      } catch (const ValueError&) {
        return kStoreNamePage;
      }
      return kClickerPage;
    }
    case settings::SettingsStep::pacing: return kPacingPage;
    case settings::SettingsStep::relisting: return kClickerPage;
  }
  return kClickerPage;
}

}  // namespace

void CorvApp::close() {
  if (closed_) return;
  if (update_control_.busy()) {
    hint.set(kUpdateInProgress);
    return;
  }
  if (const std::optional<settings::SaveOutcome> failed = settings_control_.save_before_close()) {
    hint.set(failed->text);
    navigate(page_holding(*this, failed->failed.front()));
    return;
  }
  // The reporter closes after the window's stop, which sends nothing more.
  const std::string note = run_.stop_with_reason(kAppClosed);
  diagnostics->close();
  // Its result could no longer be shown; the program need not wait for it.
  update_control_.abandon_checks();
  if (!note.empty() && hint.get().find(note) == std::string::npos) hint.set(hint.get() + note);
  cancel(timer);
  cancel(update_control_.pump_timer());
  cancel(check_timer);
  closed_ = true;
  if (root.has_tk()) root.call({"destroy", "."});
}

// --- small services ------------------------------------------------------------------

void CorvApp::request_mac_permissions() { permission_hint.set(desktop::macos::mac_permissions_hint(*desktop_)); }

tk::Flow CorvApp::navigate(std::string_view title) {
  if (window) return window->navigate(title);
  return tk::Flow::stop;
}

void CorvApp::reveal_details(const std::string& body) {
  if (window) window->reveal_details(body);
}

TimerId CorvApp::after(int ms, std::function<void()> fn) {
  auto id = std::make_shared<TimerId>(0);
  *id = scheduler->after(ms, [this, id, fn = std::move(fn)] {
    std::erase(timers_, *id);
    if (!closed_) fn();
  });
  timers_.push_back(*id);
  return *id;
}

void CorvApp::cancel(std::optional<TimerId>& id) {
  if (!id) return;
  scheduler->cancel(*id);
  std::erase(timers_, *id);
  id.reset();
}

tk::Callback CorvApp::handler(tk::Handler fn) {
  tk::Callback cb = root.handler(std::move(fn));
  handlers_.push_back(cb.id);
  return cb;
}

tk::Callback CorvApp::command(std::function<void()> fn) {
  tk::Callback cb = root.command(std::move(fn));
  handlers_.push_back(cb.id);
  return cb;
}

void CorvApp::widget_call(const std::string& widget, std::initializer_list<tk::Obj> words) {
  if (!window || widget.empty()) return;
  std::vector<tk::Obj> all{tk::Obj(widget)};
  all.insert(all.end(), words.begin(), words.end());
  root.call(all);
}

void CorvApp::set_state(const std::string& widget, bool enabled) {
  widget_call(widget, {"configure", "-state", enabled ? "normal" : "disabled"});
}

}  // namespace corv::app
