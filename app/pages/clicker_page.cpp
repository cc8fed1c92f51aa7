// The Clicker page: the permit capture, the one-shot dialog detection, the
// run options and the test double-click; at its foot, built after the other
// pages, the collapsible relisting-loop section.
#include "app/commands.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "app/pages/page_kit.h"

namespace corv::app::pages {

using namespace kit;

namespace {

constexpr std::string_view kHoverPermit = "Open Cash inventory, then hover over your permit during the countdown.";
constexpr std::string_view kDetectOnce = "Detect once with the shop-name or unavailable-spot dialog open.";
constexpr std::string_view kRunOptions = "Run options";
constexpr std::string_view kRestockNote = "Restock: Close Store \u2192 OK \u2192 reopen attempts.";
constexpr std::string_view kAttemptsPerSecond = "Attempts / second";
constexpr std::string_view kStopAfter = "Stop after (seconds)";
constexpr std::string_view kConfirmEnter = "Use Enter to confirm dialogs";
constexpr std::string_view kKeepTrying = "Keep trying until store setup opens";
constexpr std::string_view kKeepTryingNeeds = "Keep trying needs both dialog captures.";
constexpr std::string_view kKeepFocused = "Keep the game focused. Stop is always available.";

constexpr std::string_view kLoopIntro =
    "Double-click one saved inventory item, list it, open the store and recapture after sell-out. "
    "Keep inventory slots and game windows unchanged.";
constexpr std::string_view kQuantity = "Quantity";
constexpr std::string_view kMesosPerItem = "Mesos per item";
constexpr std::string_view kLoopConfirm = "Open Store requires a confirmation";
constexpr std::string_view kSaleReferenceHelp =
    "Enter the same quantity and price in the game before capturing the TO SELL reference. "
    "Cancel it manually after capture.";
constexpr std::string_view kCaptureOnly =
    "Capture only: no game input is sent. For confirmation captures, show the Open Store confirmation and "
    "cancel it manually afterward. English TO SELL and individual item pricing are required; bundle sales are "
    "not supported.";

}  // namespace

void build_clicker(CorvApp& app, ClickerPage& clicker) {
  const std::string& page = app.window()->content(PageId::clicker);
  // Made but never placed: the capture refresh keeps it current like every
  // other detail label, and the status card's badge shows the permit.
  detail_label(app, page, settings::CaptureItem::permit);
  pack(app, label(app, page, kHoverPermit), {"-anchor", "w"});
  clicker.capture_button = arm_button(app, page, kCapturePermitText, ArmKind::capture);
  pack(app, clicker.capture_button, {"-anchor", "w", "-pady", 10});
  pack(app, arm_button(app, page, kDetectShopDialogText, ArmKind::detect), {"-anchor", "w", "-pady", 8});
  pack(app, help(app, page, kDetectOnce), {"-anchor", "w"});
  pack(app, make(app, "ttk::separator", page, {"-orient", "horizontal"}), {"-fill", "x", "-pady", 14});
  pack(app, label(app, page, kRunOptions, {"-font", font(13, true)}), {"-anchor", "w", "-pady", pair(0, 8)});
  pack(app, help(app, page, kRestockNote), {"-anchor", "w", "-pady", 6});

  std::string pace = make(app, "ttk::frame", page);
  pack(app, pace, {"-anchor", "w"});
  grid(app, label(app, pace, kAttemptsPerSecond), {"-row", 0, "-column", 0, "-sticky", "w"});
  grid(app, label(app, pace, kStopAfter), {"-row", 0, "-column", 1, "-padx", 20, "-sticky", "w"});
  clicker.fixed_rate_input =
      make(app, "ttk::spinbox", pace, {"-textvariable", clicker.rate.name(), "-from", 1, "-to", 20, "-width", 10});
  grid(app, clicker.fixed_rate_input, {"-row", 1, "-column", 0, "-sticky", "w", "-pady", 5});
  clicker.time_limit_input =
      make(app, "ttk::spinbox", pace, {"-textvariable", clicker.seconds.name(), "-from", 1, "-to", 120, "-width", 10});
  grid(app, clicker.time_limit_input, {"-row", 1, "-column", 1, "-padx", 20, "-sticky", "w", "-pady", 5});

  std::string enter = visible_check(app, page, kConfirmEnter, clicker.confirm_enter);
  tk::Callback mode = app.command([&app] { app.ops().change_confirmation_mode(); });
  app.root().call({enter, "configure", "-command", mode.command});
  pack(app, enter, {"-anchor", "w", "-pady", 6});
  pack(app, visible_check(app, page, kKeepTrying, clicker.until_success), {"-anchor", "w", "-pady", 8});
  pack(app, help(app, page, kKeepTryingNeeds), {"-anchor", "w"});
  // Disabled until the first update pump finds that runs are allowed.
  clicker.test_button = arm_button(app, page, kTestText, ArmKind::test, {"-state", "disabled"});
  pack(app, clicker.test_button, {"-anchor", "w", "-pady", 10});
  pack(app, help(app, page, kKeepFocused), {"-anchor", "w", "-pady", 6});
}

void build_loop_section(CorvApp& app, ClickerPage& clicker) {
  std::string panel = app.window()->disclosure(app.window()->content(PageId::clicker), kLoopSectionTitle);
  pack(app, label(app, panel, kLoopIntro), {"-anchor", "w", "-pady", 5});

  std::string values = make(app, "ttk::frame", panel);
  pack(app, values, {"-anchor", "w", "-pady", 4});
  grid(app, label(app, values, kQuantity), {"-row", 0, "-column", 0, "-padx", pair(0, 6)});
  grid(app, entry(app, values, app.calibration().loop_quantity(), 8), {"-row", 0, "-column", 1, "-padx", pair(0, 12)});
  grid(app, label(app, values, kMesosPerItem), {"-row", 0, "-column", 2, "-padx", pair(0, 6)});
  grid(app, entry(app, values, app.calibration().loop_price(), 12), {"-row", 0, "-column", 3});

  // The plain check box style, unlike the run options'.
  pack(app,
       make(app, "ttk::checkbutton", panel,
            {"-text", kLoopConfirm, "-variable", app.calibration().loop_confirm().name()}),
       {"-anchor", "w", "-pady", 4});
  for (const LoopCaptureRow& row : kLoopCaptureRows) {
    pack(app, loop_capture_button(app, panel, row), {"-anchor", "w", "-pady", 2});
  }
  pack(app, arm_button(app, panel, kCaptureSaleText, ArmKind::loop_sale), {"-anchor", "w", "-pady", 2});
  pack(app, label(app, panel, kSaleReferenceHelp), {"-anchor", "w", "-pady", 4});
  pack(app, label(app, panel, kCaptureOnly), {"-anchor", "w", "-pady", 5});
  pack(app, text_label(app, panel, app.calibration().loop_hint()), {"-anchor", "w", "-pady", 5});
  clicker.loop_start_button =
      arm_button(app, panel, loop_start_text(app.shortcut_editing().loop_hotkey()), ArmKind::loop_start);
  pack(app, clicker.loop_start_button, {"-anchor", "w", "-pady", 5});
}

}  // namespace corv::app::pages
