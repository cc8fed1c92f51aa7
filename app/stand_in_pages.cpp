// Stand-in for the page builders until its own file is written: it does the least that
// keeps the program whole. Delete this file when the real one lands.
#include <memory>

#include "app/calibration.h"
#include "app/commands.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "app/poll.h"
#include "app/run_control.h"
#include "app/shortcut_editing.h"
#include "app/update_control.h"
#include "core/errors.h"
#include "sessions/auto_name.h"
#include "sessions/auto_retry.h"
#include "updates/fetch/identity.h"


namespace corv::app {

using tk::Obj;

// --- pages --------------------------------------------------------------------------------

namespace pages {

namespace {

void pack(CorvApp& app, const std::string& widget, std::initializer_list<Obj> options = {}) {
  std::vector<Obj> words{"pack", widget};
  words.insert(words.end(), options.begin(), options.end());
  app.root.call(words);
}

std::string label(CorvApp& app, std::string_view parent, std::string_view text) {
  std::string w = app.root.widget("ttk::label", parent, {"-text", text});
  pack(app, w, {"-anchor", "w"});
  return w;
}

std::string text_label(CorvApp& app, std::string_view parent, const tk::StringVar& var) {
  std::string w = app.root.widget("ttk::label", parent, {"-textvariable", var.name()});
  pack(app, w, {"-anchor", "w", "-pady", 4});
  return w;
}

std::string check(CorvApp& app, std::string_view parent, std::string_view text, const tk::BoolVar& var) {
  std::string w = app.root.widget("ttk::checkbutton", parent,
                                  {"-text", text, "-variable", var.name(), "-style", "Visible.TCheckbutton"});
  pack(app, w, {"-anchor", "w", "-pady", 4});
  return w;
}

std::string entry(CorvApp& app, std::string_view parent, const tk::StringVar& var) {
  std::string w = app.root.widget("ttk::entry", parent, {"-textvariable", var.name()});
  pack(app, w, {"-anchor", "w", "-pady", 2});
  return w;
}

void place(CorvApp& app, const std::string& button) { pack(app, button, {"-anchor", "w", "-pady", 4}); }

std::string detail(CorvApp& app, std::string_view parent, std::string_view key) {
  std::string w = app.root.widget("ttk::label", parent, {"-style", "Missing.TLabel"});
  app.capture_details.push_back({std::string(key), w});
  return w;
}

std::string content(CorvApp& app, std::string_view title) { return app.window->content(title); }

}  // namespace

void build_clicker(CorvApp& app) {
  std::string page = content(app, kClickerPage);
  detail(app, page, "permit");
  app.capture_button = arm_button(app, page, kCapturePermitText, "capture");
  place(app, app.capture_button);
  place(app, arm_button(app, page, kDetectShopDialogText, "detect"));
  app.fixed_rate_input = app.root.widget("ttk::spinbox", page,
                                         {"-textvariable", app.rate.name(), "-from", 1, "-to", 20, "-width", 10});
  pack(app, app.fixed_rate_input, {"-anchor", "w"});
  app.time_limit_input = app.root.widget(
      "ttk::spinbox", page, {"-textvariable", app.seconds.name(), "-from", 1, "-to", 120, "-width", 10});
  pack(app, app.time_limit_input, {"-anchor", "w"});
  std::string enter = check(app, page, "Use Enter to confirm dialogs", app.confirm_enter);
  tk::Callback mode = app.command([&app] { app.ops.change_confirmation_mode(); });
  app.root.call({enter, "configure", "-command", mode.command});
  check(app, page, "Keep trying until store setup opens", app.until_success);
  app.test_button = arm_button(app, page, kTestText, "test", {"-state", "disabled"});
  place(app, app.test_button);
}

void build_store_name(CorvApp& app) {
  std::string page = content(app, kStoreNamePage);
  for (std::string_view key : {"name_header", "name_field", "name_ok"}) detail(app, page, key);
  place(app, arm_button(app, page, kDetectDialogText, "detect"));
  check(app, page, "Type my store name and confirm", app.auto_enabled);
  app.store_name_input = entry(app, page, app.store_name);
  text_label(app, page, app.dialog_hint);
  std::string manual = app.window->disclosure(page, "Manual capture (optional)");
  place(app, arm_button(app, manual, std::string(kNameHeaderText) + std::string(kFiveSeconds), "header"));
  for (auto [text, action] : {std::pair{kNameFieldText, "field"}, std::pair{kNameOkText, "ok"}}) {
    std::string button = arm_button(app, manual, std::string(text) + std::string(kFiveSeconds), action);
    place(app, button);
    app.mouse_capture_buttons.push_back(button);
  }
}

void build_retry_popup(CorvApp& app) {
  std::string page = content(app, kRetryPage);
  for (std::string_view key : {"retry_header", "retry_ok"}) detail(app, page, key);
  place(app, arm_button(app, page, kDetectDialogText, "detect"));
  check(app, page, "Dismiss this message and keep trying", app.retry_enabled);
  text_label(app, page, app.retry_hint);
  std::string manual = app.window->disclosure(page, "Manual capture (optional)");
  place(app, arm_button(app, manual, kRetryHeaderText, "retry_header"));
  std::string ok = arm_button(app, manual, kRetryOkText, "retry_ok");
  place(app, ok);
  app.mouse_capture_buttons.push_back(ok);
}

void build_shortcuts(CorvApp& app) {
  std::string page = content(app, kShortcutsPage);
  std::string grid = app.root.widget("ttk::frame", page);
  pack(app, grid, {"-anchor", "w"});
  for (int row = 0; row < static_cast<int>(kShortcutRowLabels.size()); ++row) {
    const tk::StringVar& var = row < 3 ? app.shortcut_vars[static_cast<std::size_t>(row)] : app.loop_shortcut;
    std::string title = app.root.widget("ttk::label", grid, {"-text", kShortcutRowLabels[static_cast<std::size_t>(row)]});
    std::string field = app.root.widget("ttk::entry", grid, {"-textvariable", var.name()});
    std::string record = record_button(app, grid, row);
    app.root.call({"grid", title, field, record, "-sticky", "w", "-padx", 4, "-pady", 4});
  }
  place(app, op_button(app, page, kApplyShortcutsText, &ControlOps::apply_hotkeys));
  text_label(app, page, app.active_hotkeys);
  entry(app, page, app.pickup_shortcut);
  entry(app, page, app.pickup_rate);
  place(app, op_button(app, page, kSavePickupText, &ControlOps::save_pickup));
  text_label(app, page, app.pickup_warning);
  app.shortcut_editing.refresh_hotkey_label();
}

void build_pacing(CorvApp& app) {
  std::string page = content(app, kPacingPage);
  check(app, page, "Vary normal speed within a range", app.vary_enabled);
  for (std::string_view name : {"rate_min", "rate_max", "rate_interval"}) {
    for (auto& [key, var] : app.pace_vars) {
      if (key == name) app.pacing_inputs.push_back({key, entry(app, page, var)});
    }
  }
  check(app, page, "Enable scheduled breaks", app.break_enabled);
  for (auto& [key, var] : app.break_vars) app.pacing_inputs.push_back({key, entry(app, page, var)});
  check(app, page, "Keep trying slowly during breaks", app.slow_enabled);
  app.pacing_inputs.push_back({"slow_rate", entry(app, page, app.pace_vars.front().second)});
  place(app, op_button(app, page, kSavePacingText, &ControlOps::save_break_settings));
  text_label(app, page, app.break_hint);
  text_label(app, page, app.break_progress);
}

void build_updates(CorvApp& app) {
  std::string page = content(app, kUpdatesPage);
  text_label(app, page, app.permission_hint);
  place(app, op_button(app, page, kMacPermissionsText, &ControlOps::request_mac_permissions));
  app.update_panel = app.window->disclosure(page, "App updates");
  label(app, app.update_panel, "Installed version " + std::string(updates::VERSION));
  text_label(app, app.update_panel, app.update_hint);
  place(app, op_button(app, app.update_panel, kCheckUpdatesText, &ControlOps::check_for_updates));
  app.install_button = op_button(app, app.update_panel, kInstallUpdateText, &ControlOps::install_update,
                                 {"-state", "disabled"});
  place(app, app.install_button);
  app.restart_button =
      op_button(app, app.update_panel, kRestartText, &ControlOps::restart, {"-state", "disabled"});
  place(app, app.restart_button);
  std::string support = app.window->disclosure(page, "Support & diagnostics");
  text_label(app, support, app.last_stop_hint);
  place(app, op_button(app, support, kCopyDiagnosticsText, &ControlOps::copy_run_diagnostics));
}

void build_loop_section(CorvApp& app) {
  std::string panel = app.window->disclosure(content(app, kClickerPage), "Sell-out and relisting loop (optional)");
  entry(app, panel, app.loop_quantity);
  entry(app, panel, app.loop_price);
  std::string confirm = app.root.widget(
      "ttk::checkbutton", panel, {"-text", "Open Store requires a confirmation", "-variable", app.loop_confirm.name()});
  pack(app, confirm, {"-anchor", "w"});
  for (const LoopCaptureRow& row : kLoopCaptureRows) place(app, loop_capture_button(app, panel, row));
  place(app, arm_button(app, panel, kCaptureSaleText, "loop_sale"));
  text_label(app, panel, app.loop_hint);
  app.loop_start_button = arm_button(app, panel, loop_start_text(app.loop_hotkey), "loop_start");
  place(app, app.loop_start_button);
}

void build_run_bar(CorvApp& app) {
  std::string footer = app.root.widget("ttk::frame", app.window->box());
  pack(app, footer, {"-side", "bottom", "-fill", "x", "-before", app.window->workspace()});
  std::string actions = app.root.widget("ttk::frame", footer);
  pack(app, actions, {"-fill", "x", "-pady", Obj::list({14, 5})});
  app.start_button =
      arm_button(app, actions, kStartText, "start", {"-style", "Primary.TButton", "-state", "disabled"});
  app.reopen_button = arm_button(app, actions, kReopenText, "reopen", {"-state", "disabled"});
  std::string stop = op_button(app, actions, kStopText, &ControlOps::stop, {"-style", "Stop.TButton"});
  for (const std::string* button : {&app.start_button, &app.reopen_button}) {
    pack(app, *button, {"-side", "left", "-fill", "x", "-expand", 1, "-padx", Obj::list({0, 8})});
  }
  pack(app, stop, {"-side", "left", "-fill", "x", "-expand", 1});
}

void refresh_setup_summary(CorvApp&) {}
void refresh_dependent_controls(CorvApp&) {}

}  // namespace pages
}  // namespace corv::app
