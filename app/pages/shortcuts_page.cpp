// The Shortcuts page: the four shortcut rows with their "Record" buttons,
// the summary of the shortcuts in force and the pickup box. The page only
// edits text; its two buttons put the texts in force. Its last step checks
// the saved pickup shortcut against the action shortcuts.
#include <string>

#include "app/commands.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "app/pages/page_kit.h"

namespace corv::app::pages {

using namespace kit;

namespace {

constexpr std::string_view kHeading = "Choose your keys";
constexpr std::string_view kIntro = "Type a combination or record it, then apply. Your choices are saved.";
constexpr std::string_view kRecordingHelp =
    "Press once. Stop cancels. Avoid shortcuts already used by the game.\n"
    "Esc cancels recording. F-keys may trigger laptop functions.";
constexpr std::string_view kPickupBox = "Pickup \u00b7 Z";
constexpr std::string_view kToggleShortcut = "Toggle shortcut";
constexpr std::string_view kPressesPerSecond = "Presses / second (1\u201320)";
constexpr std::string_view kPickupHelp =
    "Use Alt+B; bare F-keys can toggle laptop controls.\n"
    "Focus MapleStory and close chat, then press the toggle.\n"
    "Press again to stop. Emergency stop also works.\n"
    "Z holds for 30ms per press. Game cooldowns still apply.";

}  // namespace

void build_shortcuts(CorvApp& app) {
  const std::string& page = app.window()->content(PageId::shortcuts);
  pack(app, label(app, page, kHeading, {"-font", heading_font()}), {"-anchor", "w", "-pady", pair(0, 8)});
  pack(app, label(app, page, kIntro), {"-anchor", "w", "-pady", pair(0, 12)});
  std::string rows = make(app, "ttk::frame", page);
  pack(app, rows, {"-anchor", "w"});
  const ShortcutsPage& vars = app.shortcut_editing().page();
  for (int row = 0; row < static_cast<int>(kShortcutRowLabels.size()); ++row) {
    const auto index = static_cast<std::size_t>(row);
    const tk::StringVar& var = index < vars.shortcut_vars.size() ? vars.shortcut_vars[index] : vars.loop_shortcut;
    grid(app, label(app, rows, kShortcutRowLabels[index]), {"-row", row, "-column", 0, "-sticky", "w", "-pady", 8});
    grid(app, entry(app, rows, var, 20), {"-row", row, "-column", 1, "-padx", 12});
    grid(app, record_button(app, rows, row), {"-row", row, "-column", 2});
  }
  pack(app, op_button(app, page, kApplyShortcutsText, &ControlOps::apply_hotkeys), {"-anchor", "w", "-pady", 14});
  app.shortcut_editing().refresh_hotkey_label();
  pack(app, text_label(app, page, vars.active_hotkeys), {"-anchor", "w", "-pady", 8});
  pack(app, help(app, page, kRecordingHelp), {"-anchor", "w", "-pady", 10});

  std::string box = make(app, "ttk::labelframe", page, {"-text", kPickupBox, "-padding", 12});
  pack(app, box, {"-fill", "x", "-pady", 12});
  grid(app, label(app, box, kToggleShortcut), {"-row", 0, "-column", 0, "-sticky", "w", "-pady", 4});
  grid(app, entry(app, box, vars.pickup_shortcut, 20), {"-row", 0, "-column", 1, "-padx", 12});
  grid(app, label(app, box, kPressesPerSecond), {"-row", 1, "-column", 0, "-sticky", "w", "-pady", 4});
  grid(app, entry(app, box, vars.pickup_rate, 20), {"-row", 1, "-column", 1, "-padx", 12});
  grid(app, op_button(app, box, kSavePickupText, &ControlOps::save_pickup),
       {"-row", 2, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady", 8});
  grid(app, label(app, box, kPickupHelp), {"-row", 3, "-column", 0, "-columnspan", 2, "-sticky", "w"});
  grid(app, text_label(app, box, vars.pickup_warning, {"-foreground", kWarningColour}),
       {"-row", 4, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady", 6});
  app.shortcut_editing().check_saved_pickup();
}

}  // namespace corv::app::pages
