// The Updates page: the privacy-permission request, the update controls of
// the running build and the support controls around the run log. It holds
// no logic of its own; its buttons' operations write its texts.
#include <string>
#include <utility>

#include "app/commands.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "app/pages/page_kit.h"
#include "updates/fetch/identity.h"

namespace corv::app::pages {

using namespace kit;

namespace {

constexpr std::string_view kPermissionNote =
    "Mac beta: allow Accessibility and Screen Recording. Ctrl = Control; Alt = Option.";
constexpr std::string_view kInstalledVersion = "Installed version ";
// Until the page is first laid out.
constexpr int kHintWrapLength = 510;

}  // namespace

void build_updates(CorvApp& app) {
  const std::string& page = app.window()->content(PageId::updates);
  pack(app, text_label(app, page, app.permission_hint(), {"-font", font(11, true), "-wraplength", kHintWrapLength}),
       {"-anchor", "w", "-fill", "x", "-pady", pair(0, 8)});
  pack(app, op_button(app, page, kMacPermissionsText, &ControlOps::request_mac_permissions),
       {"-anchor", "w", "-pady", 4});
  pack(app, label(app, page, kPermissionNote), {"-anchor", "w"});

  std::string panel = app.window()->disclosure(page, kAppUpdatesTitle);
  pack(app, label(app, panel, std::string(kInstalledVersion) + std::string(updates::VERSION)),
       {"-anchor", "w", "-pady", 4});
  pack(app, text_label(app, panel, app.update_control().hint(), {"-wraplength", kHintWrapLength}),
       {"-anchor", "w", "-pady", 6});
  pack(app, op_button(app, panel, kCheckUpdatesText, &ControlOps::check_for_updates), {"-anchor", "w", "-pady", 4});
  // Nothing to install or restart into until the update flow says so.
  UpdateControl::Widgets widgets;
  widgets.install_button =
      op_button(app, panel, kInstallUpdateText, &ControlOps::install_update, {"-state", "disabled"});
  pack(app, widgets.install_button, {"-anchor", "w", "-pady", 4});
  widgets.restart_button = op_button(app, panel, kRestartText, &ControlOps::restart, {"-state", "disabled"});
  pack(app, widgets.restart_button, {"-anchor", "w", "-pady", 4});
  widgets.panel = panel;
  app.update_control().attach(std::move(widgets));

  std::string support = app.window()->disclosure(page, kSupportTitle);
  pack(app, text_label(app, support, app.last_stop_hint()), {"-anchor", "w", "-pady", 6});
  pack(app, op_button(app, support, kCopyDiagnosticsText, &ControlOps::copy_run_diagnostics),
       {"-anchor", "w", "-pady", 4});
}

}  // namespace corv::app::pages
