// The run bar: Start, Close & reopen and Stop at the bottom of the window,
// below the sidebar and every page.
#include "app/commands.h"
#include "app/corv_app.h"
#include "app/pages/page_builders.h"
#include "app/pages/page_kit.h"

namespace corv::app::pages {

using namespace kit;

namespace {

constexpr std::string_view kReopenNote =
    "Close & reopen releases the spot; it does not restore item listings or prices.";

}  // namespace

void build_run_bar(CorvApp& app, ClickerPage& clicker) {
  // Packed ahead of the expanding workspace, so the packer gives it its
  // height first and it stays whole however small the window gets.
  std::string footer = make(app, "ttk::frame", app.window()->box());
  pack(app, footer, {"-side", "bottom", "-fill", "x", "-before", app.window()->workspace()});
  std::string actions = make(app, "ttk::frame", footer);
  pack(app, actions, {"-fill", "x", "-pady", pair(14, 5)});
  // Start and Close & reopen wait for the first update pump to allow runs.
  clicker.start_button =
      arm_button(app, actions, kStartText, ArmKind::start, {"-style", "Primary.TButton", "-state", "disabled"});
  pack(app, clicker.start_button, {"-side", "left", "-fill", "x", "-expand", 1, "-padx", pair(0, 8)});
  clicker.reopen_button = arm_button(app, actions, kReopenText, ArmKind::reopen, {"-state", "disabled"});
  pack(app, clicker.reopen_button, {"-side", "left", "-fill", "x", "-expand", 1, "-padx", pair(0, 8)});
  std::string stop = op_button(app, actions, kStopText, &ControlOps::stop, {"-style", "Stop.TButton"});
  pack(app, stop, {"-side", "left", "-fill", "x", "-expand", 1});
  pack(app, label(app, footer, kReopenNote, {"-foreground", kFooterNoteColour}), {"-anchor", "w", "-pady", pair(8, 0)});
}

}  // namespace corv::app::pages
