// The Retry popup page: the failure popup's capture state and detection,
// the switch that dismisses it and keeps trying, and its manual captures.
// Alike the Store name page but not the same: no intro line, other gaps,
// and manual buttons that carry their texts whole.
#include "app/commands.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "app/pages/page_kit.h"

namespace corv::app::pages {

using namespace kit;

namespace {

constexpr std::string_view kHeading = "Recognize the unavailable-spot message";
constexpr std::string_view kDetectHelp = "Detect with the unavailable-spot message open.";
constexpr std::string_view kDismiss = "Dismiss this message and keep trying";
constexpr std::string_view kMessageHelp = "Hover over the center of the failure MESSAGE TEXT.";
constexpr std::string_view kOkHelp = "Hover over the center of this popup\u2019s orange OK button.";
constexpr std::string_view kKnownMessage = "Known message: dismiss and retry. Unknown dialogs stop the run.";

}  // namespace

void build_retry_popup(CorvApp& app) {
  const std::string& page = app.window()->content(PageId::retry_popup);
  pack(app, label(app, page, kHeading, {"-font", heading_font()}), {"-anchor", "w"});
  std::string indicators = make(app, "ttk::frame", page);
  pack(app, indicators, {"-anchor", "w", "-pady", 6});
  for (settings::DialogPart part : {settings::DialogPart::header, settings::DialogPart::ok}) {
    const settings::CaptureItem item = settings::capture_item(settings::ShopDialog::failure, part);
    pack(app, detail_label(app, indicators, item), {"-side", "left", "-padx", pair(0, 6)});
  }
  pack(app, arm_button(app, page, kDetectDialogText, ArmKind::detect), {"-anchor", "w", "-pady", 8});
  pack(app, label(app, page, kDetectHelp), {"-anchor", "w", "-pady", 10});
  pack(app, visible_check(app, page, kDismiss, app.retry_popup_page().retry_enabled), {"-anchor", "w", "-pady", 8});

  std::string manual = app.window()->disclosure(page, kManualCaptureTitle);
  pack(app, arm_button(app, manual, kRetryHeaderText, ArmKind::retry_header), {"-anchor", "w", "-pady", 8});
  pack(app, help(app, manual, kMessageHelp), {"-anchor", "w"});
  std::string ok = arm_button(app, manual, kRetryOkText, ArmKind::retry_ok);
  pack(app, ok, {"-anchor", "w", "-pady", 8});
  app.calibration().add_mouse_capture_button(ok);
  pack(app, help(app, manual, kOkHelp), {"-anchor", "w"});

  pack(app, text_label(app, page, app.calibration().failure_popup().hint), {"-anchor", "w", "-pady", 14});
  pack(app, help(app, page, kKnownMessage), {"-anchor", "w"});
}

}  // namespace corv::app::pages
