// Calibration: what was captured of the game window. The permit capture
// and with it the game window all runs aim at (the one owner of that
// target), following the window while it moves idle, the hover captures
// and the auto-detection of the shop dialogs and their file, the relisting
// loop's captures and settings, and the capture indicators that show all
// of it. No capture sends input to the game; each runs when its countdown
// ends, and its refusals are value errors that the countdown shows.
//
// A capture that fails changes nothing: every check runs before the first
// change, so the target, the calibrations, their bindings and the relisting
// record stay exactly as they were.
//
// Uses: the desktop, the click session (the relisting captures check the
// target through it), the status card; reads the pages' variables and the
// shortcuts in force. It calls no other group.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell.h"
#include "sessions/auto_name.h"
#include "sessions/target.h"
#include "settings/dialogs.h"
#include "settings/loop_settings.h"
#include "tk/interp.h"
#include "tk/var.h"

namespace corv::app {

class CorvApp;

// --- the permit and the captured window --------------------------------------------
inline constexpr std::string_view kFocusNotCorvelle = "Focus MapleStory, not Corvelle.";
inline constexpr std::string_view kHoverPermit = "Hover inside the game over the permit.";
inline constexpr std::string_view kNameNotConfigured = "Not configured. Capture the dialog on this game window.";
inline constexpr std::string_view kRetryNotConfigured =
    "Not configured. Capture the failure popup for this game window.";
inline constexpr std::string_view kCapturedGameClosed = "Captured game closed. Capture the permit in the new window.";

// Whether a window title names the game: "maple" in any letter case.
bool is_game_title(std::string_view title);

// --- shop dialogs by hovering ----------------------------------------------------
inline constexpr std::string_view kCapturePermitFirst = "Capture the permit first.";
inline constexpr std::string_view kFocusCapturedGame = "Focus the captured game; recapture if the window moved.";
inline constexpr std::string_view kHoverInsideDialog = "Hover inside the game dialog.";
inline constexpr std::string_view kHeaderSolid =
    "Header sample is a solid color. Hover over the dialog title TEXT and try again.";
inline constexpr std::string_view kHeaderFirst = "Capture the dialog header first.";
inline constexpr std::string_view kHeaderGone = "Captured header is not visible. Keep the same empty name dialog open.";
inline constexpr std::string_view kNameCapturesReady =
    "All captures ready. Review the name, enable automation, then return to Clicker.";
inline constexpr std::string_view kCapturedPrefix = "Captured ";
inline constexpr std::string_view kContinueCaptures = ". Continue with the remaining captures.";
inline constexpr std::string_view kDialogCaptureSaved =
    "Dialog capture saved for this session. No typing or clicking was sent.";

inline constexpr std::string_view kHoverInsidePopup = "Hover inside the failure popup.";
inline constexpr std::string_view kFailureSolid = "Capture the failure TEXT, not a solid background.";
inline constexpr std::string_view kFailureFirst = "Capture the failure message first.";
inline constexpr std::string_view kFailureGone = "The captured failure message is no longer visible.";
inline constexpr std::string_view kRetryReady = "Ready. Enable retry, then return to Clicker.";
inline constexpr std::string_view kRetryNeedsOk = "Message captured. Now capture this popup\u2019s OK button.";
inline constexpr std::string_view kRetryCaptureSaved = "Failure-popup capture saved. No click was sent.";

// --- auto-detection ------------------------------------------------------------------
inline constexpr std::string_view kDetectPermitFirst = "Capture the permit first so the game window is known.";
inline constexpr std::string_view kDetectFocus = "Focus the captured game. Recapture the permit if its window moved.";
inline constexpr std::string_view kDetectCovered = "Part of the detected dialog is covered. Uncover it and try again.";
inline constexpr std::string_view kDetectChanged = "The dialog changed during detection. Keep it open and try again.";
inline constexpr std::string_view kDetectPlain =
    "The detected title sample is not distinctive enough. Use manual header capture.";
inline constexpr std::string_view kDetectedName =
    "Auto-detected name field and OK button. Saved for this window layout.";
inline constexpr std::string_view kDetectedRetry =
    "Auto-detected failure message and OK button. Saved for this window layout.";
inline constexpr std::string_view kDetectedPrefix = "Detected ";
inline constexpr std::string_view kDetectedNameWord = "store-name dialog";
inline constexpr std::string_view kDetectedRetryWord = "failure popup";
inline constexpr std::string_view kDetectedSuffix = ". Locations saved; no click or typing sent.";

// --- the dialog-capture file ---------------------------------------------------------
inline constexpr std::string_view kCaptureNotSaved = "Capture works for this session, but could not be saved: ";
inline constexpr std::string_view kNameRestored =
    "Saved store-name locations restored. Check the same dialog layout before use.";
inline constexpr std::string_view kRetryRestored =
    "Saved failure-popup locations restored. Check the same dialog layout before use.";

// --- the dialogs a run uses ----------------------------------------------------------
inline constexpr std::string_view kNameOtherWindow = "Store name: capture the dialog for this game window first.";
inline constexpr std::string_view kNameIncomplete =
    "Store name: capture its message first. Mouse mode also needs the field and OK button.";
inline constexpr std::string_view kRetryIncomplete =
    "Retry popup: capture its message first. Mouse mode also needs the OK button.";

// --- relisting captures and settings -------------------------------------------------
inline constexpr std::string_view kSaleFieldsEmpty =
    "Enter the desired quantity and price in TO SELL before capturing its reference.";
inline constexpr std::string_view kHoverLoopControl = "Hover over the loop control inside the captured game.";
inline constexpr std::string_view kHoverItemCenter = "Hover over the center of the item icon.";
inline constexpr std::string_view kLoopSolid = "Choose the control text or item icon, not a solid background.";
inline constexpr std::string_view kOpenBetween =
    "Capture Open Store between Sold Items and Close Store in your own shop.";
inline constexpr std::string_view kConfirmHeaderFirst =
    "Show and capture the opening-confirmation message before its OK button.";
inline constexpr std::string_view kSaleCaptured =
    "Quantity/price reference captured. Cancel TO SELL manually, then select Cash.";
inline constexpr std::string_view kLoopCapturedSuffix = ". Start with Cash selected.";
inline constexpr std::string_view kLoopCaptureSaved = "Relisting capture saved. No game input sent.";
inline constexpr std::string_view kLoopNeedsHandlerOptions =
    "Enable automatic store name and Retry popup before starting the loop.";

// --- capture indicators ----------------------------------------------------------------
inline constexpr std::string_view kCapturedStyle = "Captured.TLabel";
inline constexpr std::string_view kMissingStyle = "Missing.TLabel";
inline constexpr std::string_view kOptionalStyle = "Optional.TLabel";
inline constexpr std::string_view kPermitCaptureAgain = "Permit: Capture again";

// What one label of the indicators shows.
struct IndicatorLabel {
  std::string text;
  std::string_view style;
  friend bool operator==(const IndicatorLabel&, const IndicatorLabel&) = default;
};

// The text and style of one capture's detail label.
IndicatorLabel detail_label(settings::CaptureItem item, const settings::CaptureIndicators& flags,
                            settings::Confirm confirm);
// The text and style of one badge. `capture_again`: the captured window is
// gone or has changed, and the permit badge asks for a new capture.
IndicatorLabel badge_label(CaptureBadge badge, const settings::CaptureIndicators& flags, settings::Confirm confirm,
                           bool capture_again);

// One shop dialog's calibration, the game window it was taken on, and the
// hint its page shows about it. The store-name dialog and the failure popup
// have one each.
struct DialogSlot {
  settings::DialogCalibration calibration;
  std::optional<settings::BoundWindow> binding;
  tk::StringVar hint;
};

inline constexpr std::string_view kDialogHintInitial = "Not configured. Capture or auto-detect the store-name message.";
inline constexpr std::string_view kRetryHintInitial = "Not configured. Capture or auto-detect the failure message.";
inline constexpr std::string_view kLoopHintInitial =
    "Loop is off. Configure captures before using Start with relisting loop.";

class Calibration {
 public:
  // Its two files live beside the shortcut settings file; the relisting
  // section's variables start with what the relisting file holds.
  Calibration(CorvApp& app, const tk::Interp& root, const std::filesystem::path& settings_path);

  // --- the captured window -----------------------------------------------------------

  // The permit under the pointer in the game window in front: the target
  // of every run. Calibrations of another window are dropped, saved ones
  // for this window restored.
  void capture_permit();
  // The game window all runs aim at: its identity, its rectangle at the
  // capture and the permit's point; nothing before the first capture.
  const std::optional<sessions::Target>& target() const { return target_; }
  // Carries the target and the calibrations along when the idle game window
  // moved. ValueError when the captured window is gone or changed size.
  void follow_idle_window();
  // Every 0.5 s of polling: whether the captured window is still there.
  void check_capture_window();
  // Whether the captured window is still the one captured.
  bool capture_window_valid() const { return window_valid_; }

  // --- shop dialogs ----------------------------------------------------------------------

  // The store-name dialog's and the failure popup's captures.
  const DialogSlot& name_dialog() const { return name_dialog_; }
  const DialogSlot& failure_popup() const { return failure_popup_; }
  // The one supported shop dialog visible in the captured game window.
  void detect_visible_dialog();
  // A part of a shop dialog under the pointer; the failure popup has no
  // field.
  void capture_dialog(settings::ShopDialog dialog, settings::DialogPart part);
  // The calibration a run's handler works with, once it is taken on the
  // captured window and holds what the handler needs: ValueError with the
  // user's message otherwise. A name handler that only watches needs the
  // header alone.
  const settings::DialogCalibration& name_dialog_for_run(sessions::NameInput input, settings::Confirm confirm) const;
  const settings::DialogCalibration& failure_popup_for_run(settings::Confirm confirm) const;
  // Saved calibrations of the captured window into the empty slots, as a
  // permit capture does.
  void restore_dialog_captures();

  // --- the relisting loop ----------------------------------------------------------------

  // The relisting record as last saved or carried along with the window.
  const settings::LoopSettings& loop_config() const { return loop_config_; }
  // The relisting section's variables, which its controls bind.
  const tk::StringVar& loop_quantity() const { return loop_quantity_; }
  const tk::StringVar& loop_price() const { return loop_price_; }
  const tk::BoolVar& loop_confirm() const { return loop_confirm_; }
  const tk::StringVar& loop_hint() const { return loop_hint_; }
  // A relisting control at the pointer.
  void capture_loop(settings::LoopKey key);
  // The quantity and price reference of the sale dialog in the game.
  void capture_sale();
  // The relisting settings with the window's quantity, price and switch,
  // validated as far as the captures go, or for a loop start, which needs
  // them all, the store name and both dialog handlers.
  settings::LoopSettings current_loop_settings();
  settings::LoopSettings loop_settings_for_start();
  // Writes the partial record and keeps it as `loop_config`. ValueError for
  // an invalid or oversized record, OsError from the file; either way the
  // file and `loop_config` stay as they were.
  void save_loop_settings();

  // The dialog-capture file and the relisting file.
  const std::filesystem::path& dialog_file() const { return dialog_file_; }
  const std::filesystem::path& loop_file() const { return loop_file_; }

  // --- capture indicators ----------------------------------------------------------------

  // Which captures are usable for the captured window now.
  settings::CaptureIndicators capture_flags() const;
  // The indicators' widgets, as the pages make them: the status card's
  // badges, the detail labels and the capture buttons that only mouse
  // confirmation needs.
  void show_badges(std::vector<KeyedWidget<CaptureBadge>> badges) { indicators_.badges = std::move(badges); }
  void add_detail_label(settings::CaptureItem item, std::string path) {
    indicators_.details.push_back({item, std::move(path)});
  }
  void add_mouse_capture_button(std::string path) { indicators_.mouse_buttons.push_back(std::move(path)); }
  struct Indicators {
    std::vector<KeyedWidget<CaptureBadge>> badges;
    std::vector<KeyedWidget<settings::CaptureItem>> details;
    std::vector<std::string> mouse_buttons;
  };
  const Indicators& indicators() const { return indicators_; }
  // Badges, detail labels, mouse-only capture buttons and dependent inputs.
  void refresh_capture_indicators();

 private:
  // The slots' calibrations after a permit capture on `target`: those of
  // another window are dropped, saved ones restored into empty slots.
  void rebind_dialogs(const sessions::Target& target);
  // Both calibrations to the dialog-capture file; never raises for a file.
  void persist_dialog_captures();
  settings::LoopSettings validated_loop_settings(bool for_start);
  // `loop_config`, or an empty record when it belongs to another rectangle.
  settings::LoopSettings record_for(const desktop::WindowRect& rect) const;
  // `base` with the window's quantity, price and switch.
  settings::LoopSettings assemble(const settings::LoopSettings& base);
  // save_loop_settings over `base` instead of `loop_config`.
  void save_loop_record(const settings::LoopSettings& base);

  friend struct AppProbe;
  CorvApp& app_;
  std::filesystem::path dialog_file_;
  std::filesystem::path loop_file_;
  std::optional<sessions::Target> target_;
  bool window_valid_ = true;
  DialogSlot name_dialog_;
  DialogSlot failure_popup_;
  settings::LoopSettings loop_config_;
  tk::StringVar loop_quantity_;
  tk::StringVar loop_price_;
  tk::BoolVar loop_confirm_;
  tk::StringVar loop_hint_;
  Indicators indicators_;
};

}  // namespace corv::app
