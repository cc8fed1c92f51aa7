// The Pacing page: the varying normal speed, the scheduled breaks and the
// slow attempts during breaks, as free text until something reads them; the
// result of the last explicit save, of the automatic save, and the break
// progress of the running session.
#include <array>
#include <stdexcept>
#include <string>

#include "app/commands.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "app/pages/page_kit.h"
#include "settings/autosave.h"
#include "settings/break_config.h"

namespace corv::app::pages {

using namespace kit;

namespace {

constexpr std::string_view kNormalSpeed = "Normal speed";
constexpr std::string_view kVary = "Vary normal speed within a range";
constexpr std::string_view kWhenOff = "When off, use the fixed speed on Overview.";
constexpr std::string_view kScheduledBreaks = "Scheduled breaks";
constexpr std::string_view kEnableBreaks = "Enable scheduled breaks";
constexpr std::string_view kRangeHelp = "Set a range, or use equal values for a fixed interval.";
constexpr std::string_view kMinimum = "Minimum";
constexpr std::string_view kMaximum = "Maximum";
constexpr std::string_view kSlowBreaks = "Keep trying slowly during breaks";
constexpr std::string_view kBreakRate = "Break attempts / second (0.1-20)";
constexpr std::string_view kPacingHelp =
    "One double-click counts as 2 permit clicks. Breaks never split a pair.\n"
    "Unchecked slow mode means a full pause. Break speed cannot exceed\n"
    "your normal minimum. Time limits include breaks. Changes apply next Start.";

using settings::PacingEntry;
using settings::PacingSwitch;

struct Row {
  std::string_view label;
  PacingEntry field;
};

constexpr std::array<Row, 3> kSpeedRows{{
    {"Minimum attempts / second", PacingEntry::rate_min},
    {"Maximum attempts / second", PacingEntry::rate_max},
    {"Choose a new speed every (seconds)", PacingEntry::rate_interval},
}};

struct BreakRow {
  std::string_view label;
  PacingEntry minimum;
  PacingEntry maximum;
};

constexpr std::array<BreakRow, 2> kBreakRows{{
    {"Permit clicks before break", PacingEntry::click_min, PacingEntry::click_max},
    {"Break length (seconds)", PacingEntry::seconds_min, PacingEntry::seconds_max},
}};

// An entry of width 12 on the field, recorded in the page's inputs.
std::string pacing_entry(CorvApp& app, std::string_view parent, PacingEntry field) {
  std::string widget = entry(app, parent, app.settings_control().entry_var(field), 12);
  app.settings_control().add_pacing_input(field, widget);
  return widget;
}

// The outcome of the automatic save: muted while it goes well, in the
// warning colour once a save failed, so edits that will not survive the
// next start do not pass unseen.
void show_settings_state(CorvApp& app, std::string_view parent) {
  std::string line = label(app, parent, "");
  pack(app, line, {"-anchor", "w", "-pady", pair(0, 6)});
  auto refresh = [&app, line] {
    const std::string text =
        settings_line(app.settings_control().settings_hint().get(), app.settings_control().break_hint().get());
    const bool failed = text.starts_with(settings::kNotSaved);
    // The window may already be gone when the last save reports.
    app.root().try_call({line, "configure", "-text", text, "-foreground", failed ? kWarningColour : kHelpColour});
  };
  refresh();
  app.settings_control().watch_hints(refresh);
}

}  // namespace

std::string settings_line(std::string_view settings_text, std::string_view break_text) {
  // The line above already says that changes save automatically.
  if (settings_text == settings::kSettingsHintInitial) return {};
  const std::string_view not_saved = settings::kNotSaved;
  if (!settings_text.starts_with(not_saved) || !break_text.starts_with(not_saved)) return std::string(settings_text);
  // The pacing failure the line above shows already is not repeated.
  const std::string pacing = settings::kPacingPrefix + std::string(break_text.substr(not_saved.size()));
  std::string rest(settings_text.substr(not_saved.size()));
  const std::string separator = "; ";
  if (rest == pacing) return {};
  if (rest.starts_with(pacing + separator)) {
    rest.erase(0, pacing.size() + separator.size());
  } else if (std::size_t at = rest.find(separator + pacing); at != std::string::npos) {
    const std::size_t end = at + separator.size() + pacing.size();
    if (end == rest.size() || rest.compare(end, separator.size(), separator) == 0) {
      rest.erase(at, separator.size() + pacing.size());
    }
  }
  return std::string(not_saved) + rest;
}

void build_pacing(CorvApp& app) {
  const std::string& page = app.window()->content(PageId::pacing);
  pack(app, label(app, page, kNormalSpeed, {"-font", heading_font()}), {"-anchor", "w"});
  pack(app, visible_check(app, page, kVary, app.settings_control().switch_var(PacingSwitch::vary)),
       {"-anchor", "w", "-pady", 6});
  std::string speeds = make(app, "ttk::frame", page);
  pack(app, speeds, {"-anchor", "w"});
  for (int row = 0; row < static_cast<int>(kSpeedRows.size()); ++row) {
    const Row& r = kSpeedRows[static_cast<std::size_t>(row)];
    grid(app, label(app, speeds, r.label), {"-row", row, "-column", 0, "-sticky", "w", "-pady", 4});
    grid(app, pacing_entry(app, speeds, r.field), {"-row", row, "-column", 1, "-padx", 8, "-pady", 4});
  }
  pack(app, label(app, page, kWhenOff), {"-anchor", "w", "-pady", 6});

  pack(app, label(app, page, kScheduledBreaks, {"-font", heading_font()}), {"-anchor", "w"});
  pack(app, visible_check(app, page, kEnableBreaks, app.settings_control().switch_var(PacingSwitch::breaks)),
       {"-anchor", "w", "-pady", 10});
  pack(app, label(app, page, kRangeHelp), {"-anchor", "w", "-pady", 6});
  std::string breaks = make(app, "ttk::frame", page);
  pack(app, breaks, {"-anchor", "w", "-pady", 10});
  grid(app, label(app, breaks, ""), {"-row", 0, "-column", 0, "-padx", 8, "-sticky", "w"});
  grid(app, label(app, breaks, kMinimum), {"-row", 0, "-column", 1, "-padx", 8, "-sticky", "w"});
  grid(app, label(app, breaks, kMaximum), {"-row", 0, "-column", 2, "-padx", 8, "-sticky", "w"});
  for (int row = 1; row <= static_cast<int>(kBreakRows.size()); ++row) {
    const BreakRow& r = kBreakRows[static_cast<std::size_t>(row - 1)];
    grid(app, label(app, breaks, r.label), {"-row", row, "-column", 0, "-sticky", "w", "-pady", 8});
    grid(app, pacing_entry(app, breaks, r.minimum), {"-row", row, "-column", 1, "-padx", 8, "-pady", 8});
    grid(app, pacing_entry(app, breaks, r.maximum), {"-row", row, "-column", 2, "-padx", 8, "-pady", 8});
  }

  pack(app, visible_check(app, page, kSlowBreaks, app.settings_control().switch_var(PacingSwitch::slow)),
       {"-anchor", "w", "-pady", 6});
  std::string slow = make(app, "ttk::frame", page);
  pack(app, slow, {"-anchor", "w"});
  pack(app, label(app, slow, kBreakRate), {"-side", "left"});
  pack(app, pacing_entry(app, slow, PacingEntry::slow_rate), {"-side", "left", "-padx", 8});

  pack(app, op_button(app, page, kSavePacingText, &ControlOps::save_break_settings), {"-anchor", "w", "-pady", 8});
  pack(app, text_label(app, page, app.settings_control().break_hint()), {"-anchor", "w", "-pady", 6});
  show_settings_state(app, page);
  pack(app, text_label(app, page, app.break_progress(), {"-font", font(10, true)}), {"-anchor", "w", "-pady", 6});

  std::string help_body = app.window()->disclosure(page, kPacingHelpTitle);
  pack(app, label(app, help_body, kPacingHelp), {"-anchor", "w", "-pady", 6});
}

}  // namespace corv::app::pages
