#include "app/commands.h"

#include "app/corv_app.h"
#include "app/pages/page_builders.h"

namespace corv::app {

ControlOps default_ops(CorvApp& app) {
  ControlOps ops;
  ops.arm = [&app](ArmAction action) { app.run().arm(action); };
  ops.record_hotkey = [&app](int row) { app.shortcut_editing().record_hotkey(row); };
  ops.stop = [&app] { app.run().stop(); };
  ops.schedule_settings_save = [&app] { app.settings_control().schedule_settings_save(); };
  ops.refresh_setup_summary = [&app] { pages::refresh_setup_summary(app); };
  ops.change_confirmation_mode = [&app] { app.run().change_confirmation_mode(); };
  ops.save_break_settings = [&app] { app.settings_control().save_break_settings(); };
  ops.apply_hotkeys = [&app] { app.shortcut_editing().apply_hotkeys(); };
  ops.save_pickup = [&app] { app.shortcut_editing().save_pickup(); };
  ops.check_for_updates = [&app] { app.update_control().check_for_updates(); };
  ops.install_update = [&app] { app.update_control().install_update(); };
  ops.restart = [&app] { app.update_control().restart(); };
  ops.copy_run_diagnostics = [&app] { app.records().copy_run_diagnostics(); };
  ops.request_mac_permissions = [&app] { app.request_mac_permissions(); };
  return ops;
}

std::string loop_capture_text(const LoopCaptureRow& row) {
  return "Capture " + std::string(row.description) + std::string(kFiveSeconds);
}

std::string loop_start_text(const settings::Hotkey& loop_hotkey) {
  return std::string(kLoopStartPrefix) + loop_hotkey.label;
}

namespace {

std::string button(CorvApp& app, std::string_view parent, std::string_view text, const tk::Callback& cb,
                   const std::vector<tk::Obj>& options) {
  std::string path = app.root().child_path(parent);
  std::vector<tk::Obj> words{"ttk::button", path, "-text", text, "-command", cb.command};
  words.insert(words.end(), options.begin(), options.end());
  app.root().call(words);
  return path;
}

}  // namespace

std::string arm_button(CorvApp& app, std::string_view parent, std::string_view text, ArmAction action,
                       const std::vector<tk::Obj>& options) {
  tk::Callback cb = app.command([&app, action] { app.ops().arm(action); });
  return button(app, parent, text, cb, options);
}

std::string loop_capture_button(CorvApp& app, std::string_view parent, const LoopCaptureRow& row) {
  tk::Callback cb = app.command([&app, action = ArmAction(row.key)] { app.ops().arm(action); });
  return button(app, parent, loop_capture_text(row), cb, {});
}

std::string record_button(CorvApp& app, std::string_view parent, int row) {
  tk::Callback cb = app.command([&app, row] { app.ops().record_hotkey(row); });
  return button(app, parent, kRecordText, cb, {});
}

std::string op_button(CorvApp& app, std::string_view parent, std::string_view text,
                      std::function<void()> ControlOps::*op, const std::vector<tk::Obj>& options) {
  tk::Callback cb = app.command([&app, op] { (app.ops().*op)(); });
  return button(app, parent, text, cb, options);
}

void add_save_traces(CorvApp& app) {
  app.settings_control().watch([&app] { app.ops().schedule_settings_save(); });
}

void add_refresh_traces(CorvApp& app) {
  app.settings_control().watch([&app] { app.ops().refresh_setup_summary(); });
}

}  // namespace corv::app
