#include "app/corv_app.h"

#include <algorithm>
#include <stdexcept>

#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "app/platform.h"
#include "core/errors.h"
#include "desktop/macos/mac_desktop.h"
#include "settings/break_config.h"
#include "settings/files.h"
#include "settings/limits.h"
#include "settings/loop_settings.h"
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

std::unique_ptr<journal::DiagnosticReporter> CorvApp::make_reporter(const AppDeps& deps) {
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

// --- construction ----------------------------------------------------------------

std::shared_ptr<desktop::DesktopAdapter> CorvApp::choose_desktop(const AppDeps& deps) {
  return deps.desktop ? deps.desktop : platform::make_desktop();
}

CorvApp::CorvApp(tk::Interp root, AppDeps deps)
    : root_(std::move(root)),
      scheduler_(deps.scheduler ? deps.scheduler : std::make_shared<tk::TclScheduler>(root_)),
      clock_(deps.clock ? deps.clock : std::function<double()>(sessions::monotonic_seconds)),
      threads_(deps.threads ? deps.threads : std::make_shared<SystemThreads>()),
      ops_(default_ops(*this)),
      desktop_(choose_desktop(deps)),
      session_(std::make_unique<sessions::ClickSession>(*desktop_, clock_)),
      settings_path_(resolve_settings_path(deps)),
      records_(*this, sibling(settings_path_, journal::RUN_LOG_NAME), deps.wall_clock, deps.diagnostic_token,
               make_reporter(deps), threads_),
      update_control_(*this, root_,
                      UpdateSetup{deps.native_target.value_or(updates::NATIVE_TARGET),
                                  deps.update_base.empty() ? std::string(updates::BASE) : deps.update_base,
                                  deps.update_root, deps.launch ? deps.launch : updates::start_process}),
      preferences_(settings::read_preferences(settings_control_.preferences_file())),
      close_escape_(root_, preferences_.close_escape),
      status_(root_, RunRecords::last_stop_text(records_.journal().last_stop())),
      clicker_page_(root_, preferences_),
      store_name_page_(root_, preferences_),
      retry_popup_page_(root_, preferences_),
      break_progress_(root_, kBreakProgressInitial),
      permission_hint_(root_),
      instance_lock_(std::move(deps.instance_lock)) {
  session_->set_stop_hook([this](const std::string& reason) { records_.record_session_stop(reason); });
  session_->set_stop_keys(shortcut_editing_.hotkeys().stop.keys);
  settings_control_.attach();
  if (root_.has_tk()) {
    build_window();
  } else {
    shortcut_editing_.check_saved_pickup();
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
  hint().set(std::string(kUnreadablePrefix) + listed(names) +
             std::string(names.size() == 1 ? kUnreadableOne : kUnreadableMany) +
             listed(names, settings::kInvalidSuffix) + std::string(kUnreadableEnd));
}

void CorvApp::build_window() {
  window_ = std::make_unique<Shell>(root_, updates::VERSION, status_);
  calibration_.show_badges(window_->capture_badges());
  pages::build_clicker(*this, clicker_page_);
  pages::build_store_name(*this, store_name_page_);
  pages::build_retry_popup(*this);
  pages::build_shortcuts(*this);
  pages::build_pacing(*this);
  pages::build_updates(*this);
  pages::build_loop_section(*this, clicker_page_);
  pages::build_run_bar(*this, clicker_page_);
}

void CorvApp::wire() {
  VarTable<tk::Var*> preference_vars;
  for (const settings::PreferenceDefault& row : settings::PREFERENCE_DEFAULTS) {
    auto field = [this](std::string_view key) -> tk::Var* {
      if (key == "rate") return &clicker_page_.rate;
      if (key == "seconds") return &clicker_page_.seconds;
      if (key == "confirm_enter") return &clicker_page_.confirm_enter;
      if (key == "until_success") return &clicker_page_.until_success;
      if (key == "auto_enabled") return &store_name_page_.auto_enabled;
      if (key == "retry_enabled") return &retry_popup_page_.retry_enabled;
      if (key == "store_name") return &store_name_page_.store_name;
      if (key == "close_escape") return &close_escape_;
      return nullptr;
    };
    tk::Var* var = field(row.key);
    if (var == nullptr) throw std::logic_error("No window variable for preference " + std::string(row.key));
    preference_vars.emplace_back(std::string(row.key), var);
  }
  settings_control_.bind_preferences(std::move(preference_vars));
  add_save_traces(*this);
  poll_loop_.attach();
  if (window_) window_->initialize_accessibility();
  add_refresh_traces(*this);
  navigate(PageId::updates);
  calibration_.refresh_capture_indicators();
  if (window_) {
    tk::Callback on_close = command([this] { close(); });
    root_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", on_close.command});
    // On macOS the application menu's Quit, Cmd-Q and the Dock's Quit call
    // this command instead of the close request; they must save and be
    // refused during an install just the same.
    root_.call({"namespace", "eval", "::tk::mac", ""});
    std::vector<tk::Obj> alias{"interp", "alias", "", kMacQuitCommand, ""};
    for (const std::string& word : root_.call_list({"lrange", on_close.command, 0, "end"})) alias.emplace_back(word);
    root_.call(alias);
  }
  poll_loop_.start();
  update_control_.start();
}

CorvApp::~CorvApp() {
  // Nothing of this object may run once it is gone: its timers, its
  // handlers and the session's stop hook.
  closed_ = true;
  for (TimerId id : timers_) scheduler_->cancel(id);
  timers_.clear();
  session_->set_stop_hook(nullptr);
  for (std::uint64_t id : handlers_) root_.forget(id);
  // The workers post into fields of this object, so they end before any
  // field goes: a check gives up its request, the reporter's sender stops.
  update_control_.abandon_checks();
  records_.close_diagnostics();
  threads_->join();
}

// --- close -------------------------------------------------------------------------

namespace {

// The page whose value a failed save step could not store.
PageId page_holding(CorvApp& app, settings::SettingsStep step) {
  switch (step) {
    case settings::SettingsStep::clicker: {
      // The store name is the one preference that lives on its own page.
      try {
        settings::name_text(app.store_name_page().store_name.get());
      } catch (const ValueError&) {
        return PageId::store_name;
      }
      return PageId::clicker;
    }
    case settings::SettingsStep::pacing: return PageId::pacing;
    case settings::SettingsStep::relisting: return PageId::clicker;
  }
  return PageId::clicker;
}

}  // namespace

void CorvApp::close() { end(CloseKind::requested); }

void CorvApp::close_for_restart() { end(CloseKind::restart); }

void CorvApp::show_save_failure(const settings::SaveOutcome& failed) {
  hint().set(failed.text);
  if (!failed.failed.empty()) navigate(page_holding(*this, failed.failed.front()));
}

void CorvApp::end(CloseKind kind) {
  if (closed_) return;
  if (update_control_.busy()) {
    hint().set(kUpdateInProgress);
    return;
  }
  // The user asked to close: nothing may go on sending input, also when the
  // save below keeps the window open.
  const std::string note = run_.stop_with_reason(kAppClosed);
  const auto add_note = [&] {
    if (!note.empty() && hint().get().find(note) == std::string::npos) hint().set(hint().get() + note);
  };
  // A restart saved just before it started the new build, which may already
  // be waiting for the folder: saving again would only write the same files.
  if (kind == CloseKind::requested) {
    if (const std::optional<settings::SaveOutcome> failed = settings_control_.save_before_close()) {
      show_save_failure(*failed);
      add_note();
      return;
    }
  }
  // The reporter closes after the window's stop, which sends nothing more.
  records_.close_diagnostics();
  // Its result could no longer be shown; the program need not wait for it.
  update_control_.abandon_checks();
  add_note();
  poll_loop_.stop();
  update_control_.stop();
  closed_ = true;
  if (root_.has_tk()) root_.call({"destroy", "."});
  // Nothing is written to the folder from here on, and a copy waiting for
  // it (the build a restart started) need not wait for this process to end.
  instance_lock_.reset();
}

// --- small services ------------------------------------------------------------------

void CorvApp::request_mac_permissions() { permission_hint_.set(desktop::macos::mac_permissions_hint(*desktop_)); }

tk::Flow CorvApp::navigate(PageId page) {
  if (window_) return window_->navigate(page);
  return tk::Flow::stop;
}

void CorvApp::reveal_details(const std::string& body) {
  if (window_) window_->reveal_details(body);
}

TimerId CorvApp::after(int ms, std::function<void()> fn) {
  auto id = std::make_shared<TimerId>(0);
  *id = scheduler_->after(ms, [this, id, fn = std::move(fn)] {
    std::erase(timers_, *id);
    if (!closed_) fn();
  });
  timers_.push_back(*id);
  return *id;
}

void CorvApp::cancel(std::optional<TimerId>& id) {
  if (!id) return;
  scheduler_->cancel(*id);
  std::erase(timers_, *id);
  id.reset();
}

tk::Callback CorvApp::handler(tk::Handler fn) {
  tk::Callback cb = root_.handler(std::move(fn));
  handlers_.push_back(cb.id);
  return cb;
}

tk::Callback CorvApp::command(std::function<void()> fn) {
  tk::Callback cb = root_.command(std::move(fn));
  handlers_.push_back(cb.id);
  return cb;
}

void CorvApp::widget_call(const std::string& widget, std::initializer_list<tk::Obj> words) {
  if (!window_ || widget.empty()) return;
  std::vector<tk::Obj> all{tk::Obj(widget)};
  all.insert(all.end(), words.begin(), words.end());
  root_.call(all);
}

void CorvApp::set_state(const std::string& widget, bool enabled) {
  widget_call(widget, {"configure", "-state", enabled ? "normal" : "disabled"});
}

}  // namespace corv::app
