#include "app/calibration.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/corv_app.h"
#include "app/run_control.h"
#include "core/errors.h"
#include "recognition/owner_store.h"
#include "recognition/readback.h"
#include "recognition/sale_dialog.h"
#include "recognition/sample.h"
#include "recognition/shop_dialog.h"
#include "sessions/auto_name.h"
#include "sessions/auto_retry.h"
#include "settings/dialogs.h"
#include "settings/files.h"
#include "settings/text.h"

namespace corv::app {

using desktop::PatchSample;
using desktop::Rgb;
using desktop::WindowIdentity;
using desktop::WindowRect;
using settings::BoundWindow;
using settings::DialogCalibration;
using settings::DialogPart;
using settings::LoopKey;
using settings::LoopSettings;
using settings::ShopDialog;

namespace {

[[noreturn]] void refuse(std::string_view text) { throw ValueError(std::string(text)); }

const sessions::Target& require_target(const CorvApp& app, std::string_view text) {
  if (!app.target()) refuse(text);
  return *app.target();
}

// The captured window in front and still at its captured rectangle; the
// rectangle is read only once the focus test passed.
void require_front(CorvApp& app, const sessions::Target& target, std::string_view text) {
  if (app.adapter().foreground() != std::optional<WindowIdentity>(target.identity)) refuse(text);
  if (app.adapter().rect(target.identity.window) != target.rect) refuse(text);
}

bool owned_by(CorvApp& app, desktop::Point point, const WindowIdentity& identity) {
  return app.adapter().owner(point) == std::optional<WindowIdentity>(identity);
}

std::size_t dark_pixels(const std::string& mask) {
  return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), '1'));
}

// What sets the two dialogs' hover captures apart: the words of their
// refusals and of the capture kept.
struct DialogTexts {
  std::string_view hover;  // the pointer is not over the game
  std::string_view solid;  // the header sample is one flat colour
  std::string_view first;  // a point before its header
  std::string_view gone;   // the header is no longer where it was
  std::string_view saved;
};
constexpr DialogTexts kNameTexts{kHoverInsideDialog, kHeaderSolid, kHeaderFirst, kHeaderGone, kDialogCaptureSaved};
constexpr DialogTexts kPopupTexts{kHoverInsidePopup, kFailureSolid, kFailureFirst, kFailureGone, kRetryCaptureSaved};

}  // namespace

Calibration::Calibration(CorvApp& app, const tk::Interp& root, const std::filesystem::path& settings_path)
    : app_(app),
      dialog_file_(sibling(settings_path, settings::kDialogsFileName)),
      loop_file_(sibling(settings_path, settings::kLoopFileName)),
      name_dialog_{{}, std::nullopt, tk::StringVar(root, kDialogHintInitial)},
      failure_popup_{{}, std::nullopt, tk::StringVar(root, kRetryHintInitial)},
      loop_config_(settings::read_loop_settings(loop_file_)),
      loop_quantity_(root, loop_config_.quantity),
      loop_price_(root, loop_config_.price),
      loop_confirm_(root, loop_config_.confirm),
      loop_hint_(root, kLoopHintInitial) {}

// --- shop dialogs by hovering ----------------------------------------------------

void Calibration::capture_dialog(ShopDialog dialog, DialogPart part) {
  const bool name = dialog == ShopDialog::name;
  if (!name && part == DialogPart::field) throw std::logic_error("The failure popup has no field");
  const DialogTexts& texts = name ? kNameTexts : kPopupTexts;
  DialogSlot& slot = name ? name_dialog_ : failure_popup_;
  const sessions::Target target = require_target(app_, kCapturePermitFirst);
  require_front(app_, target, kFocusCapturedGame);
  const desktop::Point point = app_.adapter().cursor();
  if (!owned_by(app_, point, target.identity)) refuse(texts.hover);

  if (part == DialogPart::header) {
    const PatchSample sample = app_.adapter().patch(point);
    if (!recognition::distinctive_patch(sample)) refuse(texts.solid);
    // A new header starts the calibration over.
    DialogCalibration cal;
    cal.set_header(point, sample);
    slot.calibration = std::move(cal);
    slot.binding = BoundWindow{target.identity, target.rect};
  } else {
    if (!slot.calibration.header) refuse(texts.first);
    const PatchSample live = app_.adapter().patch(*slot.calibration.header);
    if (!recognition::patch_match(slot.calibration.sample, live)) refuse(texts.gone);
    if (part == DialogPart::field) {
      slot.calibration.set_field(point);
    } else {
      slot.calibration.set_ok(point);
    }
  }

  if (settings::complete(slot.calibration, dialog, app_.clicker_page().confirm())) {
    slot.hint.set(name ? kNameCapturesReady : kRetryReady);
  } else {
    slot.hint.set(name ? std::string(kCapturedPrefix) + std::string(settings::dialog_part_name(part)) +
                             std::string(kContinueCaptures)
                       : std::string(kRetryNeedsOk));
  }
  app_.hint().set(texts.saved);
  persist_dialog_captures();
}

// --- auto-detection ------------------------------------------------------------------

void Calibration::detect_visible_dialog() {
  const sessions::Target target = require_target(app_, kDetectPermitFirst);
  require_front(app_, target, kDetectFocus);
  const desktop::ScreenFrame frame = app_.adapter().frame(target.identity);
  const recognition::ShopDialogMatch match = recognition::detect_shop_dialog(frame);

  // Frame pixels are screen units with the window's top-left as origin.
  auto on_screen = [&](desktop::Point p) { return desktop::Point{target.rect.left + p.x, target.rect.top + p.y}; };
  DialogCalibration cal;
  cal.header = on_screen(match.header);
  cal.order.emplace_back(settings::dialog_part_name(DialogPart::header));
  if (match.field) {
    cal.field = on_screen(*match.field);
    cal.order.emplace_back(settings::dialog_part_name(DialogPart::field));
  }
  cal.ok = on_screen(match.ok);
  cal.order.emplace_back(settings::dialog_part_name(DialogPart::ok));

  for (const std::optional<desktop::Point>* point : {&cal.header, &cal.field, &cal.ok}) {
    if (*point && !owned_by(app_, **point, target.identity)) refuse(kDetectCovered);
  }

  const PatchSample live = app_.adapter().patch(*cal.header);
  // The same grid read from the frame: the two reads agree only when the
  // dialog stayed put and the conversion landed on the same pixels.
  const PatchSample seen = desktop::sample_patch(frame, match.header.x, match.header.y);
  if (!recognition::patch_match(seen, live)) refuse(kDetectChanged);
  if (!recognition::distinctive_patch(live)) refuse(kDetectPlain);
  cal.sample.assign(live.begin(), live.end());
  cal.order.emplace_back(settings::kSampleKey);

  const bool name = match.kind == recognition::DialogKind::name;
  if (name) {
    name_dialog_.calibration = std::move(cal);
    name_dialog_.binding = BoundWindow{target.identity, target.rect};
    name_dialog_.hint.set(kDetectedName);
  } else {
    failure_popup_.calibration = std::move(cal);
    failure_popup_.binding = BoundWindow{target.identity, target.rect};
    failure_popup_.hint.set(kDetectedRetry);
  }
  app_.hint().set(std::string(kDetectedPrefix) + std::string(name ? kDetectedNameWord : kDetectedRetryWord) +
                  std::string(kDetectedSuffix));
  persist_dialog_captures();
}

// --- the dialog-capture file ---------------------------------------------------------

void Calibration::persist_dialog_captures() {
  app_.run().refresh_capture_indicators();
  if (!app_.target()) return;  // every caller has one; without it there is no rectangle to save
  try {
    settings::write_dialog_captures(dialog_file_, app_.target()->rect, name_dialog_.calibration,
                                    failure_popup_.calibration);
  } catch (const OsError& e) {
    app_.hint().set(std::string(kCaptureNotSaved) + e.what());
  } catch (const ValueError& e) {
    app_.hint().set(std::string(kCaptureNotSaved) + e.what());
  }
}

void Calibration::restore_dialog_captures() {
  if (!app_.target()) return;
  const sessions::Target target = *app_.target();
  std::optional<settings::DialogCaptures> saved = settings::read_dialog_captures(dialog_file_, target.rect);
  if (!saved) return;
  // A calibration in memory is still bound to this window and wins.
  if (name_dialog_.calibration.empty() && !saved->name.empty()) {
    name_dialog_.calibration = std::move(saved->name);
    name_dialog_.binding = BoundWindow{target.identity, target.rect};
    name_dialog_.hint.set(kNameRestored);
  }
  if (failure_popup_.calibration.empty() && !saved->retry.empty()) {
    failure_popup_.calibration = std::move(saved->retry);
    failure_popup_.binding = BoundWindow{target.identity, target.rect};
    failure_popup_.hint.set(kRetryRestored);
  }
  app_.run().refresh_capture_indicators();
}

// --- relisting captures --------------------------------------------------------------

// Every capture belongs to the rectangle in "rect": a capture in another
// rectangle starts the record over. The new record is built aside and
// replaces `loop_config` only once it is saved, so a refused capture keeps
// every earlier one.
LoopSettings Calibration::record_for(const WindowRect& r) const {
  LoopSettings record = loop_config_;
  if (record.rect != r) {
    record.rect = r;
    record.captures.clear();
    record.sale_reference.reset();
  }
  return record;
}

void Calibration::capture_sale() {
  const sessions::Target target = require_target(app_, kCapturePermitFirst);
  app_.session().set_target(target);
  app_.session().check_target();
  const WindowRect& r = target.rect;
  // The page's quantity and price go into the reference, so they must form
  // a valid record first.
  LoopSettings record = assemble(record_for(r));
  settings::validate_loop_settings(record);
  const desktop::ScreenFrame frame = app_.adapter().frame(target.identity);
  const recognition::SaleDialogMatch match = recognition::detect_sale_dialog(frame);
  const double scale = static_cast<double>(match.price.y - match.quantity.y) / 28.0;
  std::string quantity_mask = recognition::sale_field_mask(frame, match.quantity, scale);
  std::string price_mask = recognition::sale_field_mask(frame, match.price, scale);
  if (dark_pixels(quantity_mask) < 4 || dark_pixels(price_mask) < 4) refuse(kSaleFieldsEmpty);
  record.rect = r;
  record.sale_reference =
      settings::SaleReference{record.quantity, record.price, std::move(quantity_mask), std::move(price_mask)};
  app_.session().check_target();
  save_loop_record(record);
  loop_hint_.set(kSaleCaptured);
  // The status card still shows the countdown's last tick otherwise.
  app_.hint().set(kLoopCaptureSaved);
}

void Calibration::capture_loop(LoopKey key) {
  const sessions::Target target = require_target(app_, kCapturePermitFirst);
  app_.session().set_target(target);
  app_.session().check_target();
  const desktop::Point cursor = app_.adapter().cursor();
  const WindowRect& r = target.rect;
  LoopSettings record = record_for(r);

  const int x = cursor.x, y = cursor.y;
  if (!owned_by(app_, cursor, target.identity) || !(r.left <= x && x < r.right && r.top <= y && y < r.bottom)) {
    refuse(kHoverLoopControl);
  }
  std::vector<Rgb> sample;
  if (key == LoopKey::item) {
    if (!(r.left + 10 <= x && x < r.right - 10 && r.top + 10 <= y && y < r.bottom - 10)) refuse(kHoverItemCenter);
    const desktop::ScreenFrame box = app_.adapter().region(x - 10, y - 10, 20, 20);
    for (int row = 0; row < 20; ++row) {
      for (int col = 0; col < 20; ++col) sample.push_back(box.pixel(col, row));
    }
  } else {
    const PatchSample patch = app_.adapter().patch(cursor);
    sample.assign(patch.begin(), patch.end());
  }
  // An OK button may well be one flat colour; the other controls are told
  // apart by their text or picture.
  if (key != LoopKey::confirm_ok && !recognition::distinctive_patch(sample)) refuse(kLoopSolid);
  if (key == LoopKey::open) {
    const desktop::ScreenFrame frame = app_.adapter().frame(target.identity);
    const recognition::OwnerStoreMatch store = recognition::detect_owner_store(frame);
    const bool column = std::abs(x - r.left - store.button.x) <= 20;
    const bool between = store.sold.y + r.top < y && y < store.button.y + r.top;
    if (!column || !between) refuse(kOpenBetween);
  }
  if (key == LoopKey::confirm_ok) {
    const settings::LoopCapture* header = record.capture(LoopKey::confirm_header);
    if (!header) refuse(kConfirmHeaderFirst);
    const PatchSample live = app_.adapter().patch(header->point);
    if (!recognition::patch_match(header->sample, live)) refuse(kConfirmHeaderFirst);
  }

  // A name captured again keeps its place; a new one goes last.
  record.set_capture(key, {cursor, std::move(sample)});
  app_.session().check_target();
  save_loop_record(record);

  std::string names;
  for (const auto& [taken, capture] : loop_config_.captures) {
    if (!names.empty()) names += ", ";
    names += settings::loop_key_name(taken);
  }
  loop_hint_.set("Captured: " + names + std::string(kLoopCapturedSuffix));
  app_.hint().set(kLoopCaptureSaved);
}

// --- relisting settings ----------------------------------------------------------------

LoopSettings Calibration::assemble(const LoopSettings& base) {
  LoopSettings record = base;
  record.quantity = std::string(settings::strip_space(loop_quantity_.get()));
  record.price = std::string(settings::strip_space(loop_price_.get()));
  record.confirm = loop_confirm_.get();
  return record;
}

LoopSettings Calibration::current_loop_settings() { return validated_loop_settings(false); }

LoopSettings Calibration::loop_settings_for_start() { return validated_loop_settings(true); }

LoopSettings Calibration::validated_loop_settings(bool for_start) {
  LoopSettings record = assemble(loop_config_);
  std::optional<WindowRect> rect;
  if (for_start) {
    if (!app_.target()) refuse(kCapturePermitFirst);
    if (!app_.store_name_page().auto_enabled.get() || !app_.retry_popup_page().retry_enabled.get())
      refuse(kLoopNeedsHandlerOptions);
    // Built only to learn that both dialog calibrations fit this window.
    app_.run().auto_name_handler(sessions::NameInput::submit);
    app_.run().auto_retry_handler();
  }
  if (app_.target()) rect = app_.target()->rect;
  settings::validate_loop_settings(record, for_start, rect);
  return record;
}

void Calibration::save_loop_settings() { save_loop_record(loop_config_); }

void Calibration::save_loop_record(const LoopSettings& base) {
  LoopSettings record = assemble(base);
  settings::write_loop_settings(loop_file_, record);
  loop_config_ = std::move(record);
}

}  // namespace corv::app
