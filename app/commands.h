// The handlers behind the window's controls and variable traces. Each holds
// at most one value fixed when it is made (an action, a row, a capture key)
// and forwards to exactly one operation through `CorvApp::ops`, adding
// nothing: no check, no message, no error handling. Page builders make their
// buttons with the helpers here, so every control reaches its operation the
// same way.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_control.h"
#include "settings/loop_settings.h"
#include "settings/shortcuts.h"
#include "tk/obj.h"

namespace corv::app {

class CorvApp;

// The operations the controls reach. The constructor points each at the
// application's own; a test may replace one to watch what reaches it.
struct ControlOps {
  std::function<void(ArmAction action)> arm;
  std::function<void(int row)> record_hotkey;
  std::function<void()> stop;
  std::function<void()> schedule_settings_save;
  std::function<void()> refresh_setup_summary;
  std::function<void()> change_confirmation_mode;
  std::function<void()> save_break_settings;
  std::function<void()> apply_hotkeys;
  std::function<void()> save_pickup;
  std::function<void()> check_for_updates;
  std::function<void()> install_update;
  std::function<void()> restart;
  std::function<void()> copy_run_diagnostics;
  std::function<void()> request_mac_permissions;
};

ControlOps default_ops(CorvApp& app);

// Button texts. Two carry a middle dot (U+00B7).
inline constexpr std::string_view kCapturePermitText = "Capture permit (5s)";
inline constexpr std::string_view kDetectShopDialogText = "Auto-detect visible shop dialog (5s)";
inline constexpr std::string_view kTestText = "Test one double-click (5s)";
inline constexpr std::string_view kCaptureSaleText = "Capture TO SELL quantity / price reference (5s)";
inline constexpr std::string_view kLoopStartPrefix = "Start relisting loop (5s) \u00b7 ";
inline constexpr std::string_view kDetectDialogText = "Auto-detect the visible dialog (5s)";
inline constexpr std::string_view kFiveSeconds = " (5s)";
inline constexpr std::string_view kNameHeaderText = "1. Capture dialog header";
inline constexpr std::string_view kNameFieldText = "2. Capture name field";
inline constexpr std::string_view kNameOkText = "3. Capture OK button";
inline constexpr std::string_view kRetryHeaderText = "1. Capture failure message \u00b7 5s";
inline constexpr std::string_view kRetryOkText = "2. Capture failure OK button (mouse mode only)";
inline constexpr std::string_view kStartText = "Start session (5s)";
inline constexpr std::string_view kReopenText = "Close & reopen (5s)";
inline constexpr std::string_view kStopText = "Stop session / cancel";
inline constexpr std::string_view kRecordText = "Record";
inline constexpr std::string_view kCopyDiagnosticsText = "Copy run diagnostics";
inline constexpr std::string_view kMacPermissionsText = "Mac permissions";
inline constexpr std::string_view kCheckUpdatesText = "Check for updates";
inline constexpr std::string_view kInstallUpdateText = "Install update";
inline constexpr std::string_view kRestartText = "Restart Corvelle";
inline constexpr std::string_view kSavePacingText = "Save pacing settings";
inline constexpr std::string_view kApplyShortcutsText = "Apply & save shortcuts";
inline constexpr std::string_view kSavePickupText = "Save pickup settings";

// The relisting capture buttons, top to bottom: "Capture " + description +
// " (5s)" arms the capture of the key.
struct LoopCaptureRow {
  settings::LoopKey key;
  std::string_view description;
};
inline constexpr std::array<LoopCaptureRow, 6> kLoopCaptureRows{{
    {settings::LoopKey::etc, "selected Etc tab"},
    {settings::LoopKey::item, "item icon in Etc inventory"},
    {settings::LoopKey::cash, "selected Cash tab"},
    {settings::LoopKey::open, "enabled Open Store button"},
    {settings::LoopKey::confirm_header, "opening-confirmation message"},
    {settings::LoopKey::confirm_ok, "opening-confirmation OK button"},
}};

// The Shortcuts page's rows; the index is what "Record" passes.
inline constexpr std::array<std::string_view, 4> kShortcutRowLabels{"Start / stop", "Emergency stop", "Close & reopen",
                                                                    "Relisting loop / stop"};

std::string loop_capture_text(const LoopCaptureRow& row);
std::string loop_start_text(const settings::Hotkey& loop_hotkey);

// A themed button that arms `action`; `options` follow the text.
std::string arm_button(CorvApp& app, std::string_view parent, std::string_view text, ArmAction action,
                       const std::vector<tk::Obj>& options = {});
// The relisting capture button of one row.
std::string loop_capture_button(CorvApp& app, std::string_view parent, const LoopCaptureRow& row);
// The "Record" button of a shortcut row.
std::string record_button(CorvApp& app, std::string_view parent, int row);
// A themed button calling one operation without arguments.
std::string op_button(CorvApp& app, std::string_view parent, std::string_view text,
                      std::function<void()> ControlOps::*op, const std::vector<tk::Obj>& options = {});

// The constructor's two rounds of write traces on the watched variables:
// first the settings save, later the refresh of the dependent inputs.
void add_save_traces(CorvApp& app);
void add_refresh_traces(CorvApp& app);

}  // namespace corv::app
