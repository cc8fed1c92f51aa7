// The Store name page: the store-name dialog's capture state and detection,
// the switch that types the saved name, the name itself and the manual
// captures of the dialog's points.
#include <array>

#include "app/commands.h"
#include "app/corv_app.h"
#include "app/pages.h"
#include "app/pages/page_builders.h"
#include "app/pages/page_kit.h"

namespace corv::app::pages {

using namespace kit;

namespace {

constexpr std::string_view kHeading = "Automatic name";
constexpr std::string_view kIntro = "Type your saved name when the empty store-name dialog appears.";
constexpr std::string_view kDetectHelp = "Detect with the empty name dialog open.";
constexpr std::string_view kTypeName = "Type my store name and confirm";
constexpr std::string_view kStoreNameLabel = "Store name";
constexpr std::string_view kDetectAgain = "Detect again if the game or dialog moves.";

struct ManualCapture {
  ArmKind action;
  std::string_view title;
  std::string_view help;
  bool mouse_only;  // needed only when dialogs are confirmed with the mouse
};

constexpr std::array<ManualCapture, 3> kManualCaptures{{
    {ArmKind::header, kNameHeaderText, "Hover over the center of the title: Please enter the name of your store.",
     false},
    {ArmKind::field, kNameFieldText, "Hover inside the empty white text box.", true},
    {ArmKind::ok, kNameOkText, "Hover over the center of the orange OK button.", true},
}};

}  // namespace

void build_store_name(CorvApp& app, StoreNamePage& store_name) {
  const std::string& page = app.window()->content(PageId::store_name);
  pack(app, label(app, page, kHeading, {"-font", heading_font()}), {"-anchor", "w"});
  pack(app, label(app, page, kIntro), {"-anchor", "w", "-pady", 6});
  std::string indicators = make(app, "ttk::frame", page);
  pack(app, indicators, {"-anchor", "w", "-pady", 6});
  for (settings::DialogPart part : settings::kDialogParts) {
    const settings::CaptureItem item = settings::capture_item(settings::ShopDialog::name, part);
    pack(app, detail_label(app, indicators, item), {"-side", "left", "-padx", pair(0, 6)});
  }
  pack(app, arm_button(app, page, kDetectDialogText, ArmKind::detect), {"-anchor", "w", "-pady", 8});
  pack(app, label(app, page, kDetectHelp), {"-anchor", "w", "-pady", 8});
  pack(app, visible_check(app, page, kTypeName, store_name.auto_enabled), {"-anchor", "w", "-pady", 6});
  pack(app, label(app, page, kStoreNameLabel), {"-anchor", "w"});
  store_name.store_name_input = entry(app, page, store_name.store_name, 32);
  pack(app, store_name.store_name_input, {"-anchor", "w", "-pady", 6});

  std::string manual = app.window()->disclosure(page, kManualCaptureTitle);
  for (const ManualCapture& capture : kManualCaptures) {
    std::string button =
        arm_button(app, manual, std::string(capture.title) + std::string(kFiveSeconds), capture.action);
    pack(app, button, {"-anchor", "w", "-pady", pair(8, 2)});
    if (capture.mouse_only) app.calibration().add_mouse_capture_button(button);
    pack(app, help(app, manual, capture.help), {"-anchor", "w"});
  }
  pack(app, text_label(app, page, app.calibration().name_dialog().hint), {"-anchor", "w", "-pady", 10});
  pack(app, help(app, page, kDetectAgain), {"-anchor", "w"});
}

}  // namespace corv::app::pages
