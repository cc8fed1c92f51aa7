// The builders of the six pages. The shell has made each page's scrollable
// content frame (`CorvApp::window->content(page)`); a builder fills it with
// its controls, bound to the variables the application already made, and
// records the widgets other groups drive: in the page it is given, or with
// the group that drives them. The constructor calls them in this order.
#pragma once

#include <string>
#include <string_view>

namespace corv::app {

class CorvApp;
struct ClickerPage;
struct StoreNamePage;

namespace pages {

// The titles of the pages' collapsible sections. Two pages have a section
// "Manual capture (optional)"; each opens and closes on its own.
inline constexpr std::string_view kManualCaptureTitle = "Manual capture (optional)";
inline constexpr std::string_view kLoopSectionTitle = "Sell-out and relisting loop (optional)";
inline constexpr std::string_view kPacingHelpTitle = "Pacing help";
inline constexpr std::string_view kAppUpdatesTitle = "App updates";
inline constexpr std::string_view kSupportTitle = "Support & diagnostics";

void build_clicker(CorvApp& app, ClickerPage& page);
void build_store_name(CorvApp& app, StoreNamePage& page);
void build_retry_popup(CorvApp& app);
void build_shortcuts(CorvApp& app);
void build_pacing(CorvApp& app);
// What the Pacing page's last line shows of the settings hint below the
// break hint: nothing that the break hint already says, so the page never
// shows one failure twice or two wordings of the first text.
std::string settings_line(std::string_view settings_text, std::string_view break_text);
void build_updates(CorvApp& app);
// Last: the Clicker page's relisting-loop section, then the run bar.
void build_loop_section(CorvApp& app, ClickerPage& page);
void build_run_bar(CorvApp& app, ClickerPage& page);

// Enables or disables every input that depends on a switch; nothing before
// the pages exist, and a Tk error ends the pass quietly. The write traces
// and the capture indicators call it.
void refresh_setup_summary(CorvApp& app);
// One pass of the rule of dependent_inputs.h over the window's controls.
void refresh_dependent_controls(CorvApp& app);

}  // namespace pages
}  // namespace corv::app
