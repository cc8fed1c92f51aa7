// The builders of the six pages. The shell has made each page's scrollable
// content frame (`CorvApp::window->content(title)`); a builder fills it with
// its controls, bound to the variables the application already made, and
// records the widgets other groups drive in the application's fields. The
// constructor calls them in this order.
#pragma once

namespace corv::app {

class CorvApp;

namespace pages {

void build_clicker(CorvApp& app);
void build_store_name(CorvApp& app);
void build_retry_popup(CorvApp& app);
void build_shortcuts(CorvApp& app);
void build_pacing(CorvApp& app);
void build_updates(CorvApp& app);
// Last: the Clicker page's relisting-loop section, then the run bar.
void build_loop_section(CorvApp& app);
void build_run_bar(CorvApp& app);

// Enables or disables every input that depends on a switch; nothing before
// the pages exist. The write traces and the capture indicators call it.
void refresh_setup_summary(CorvApp& app);
void refresh_dependent_controls(CorvApp& app);

}  // namespace pages
}  // namespace corv::app
