#include "app/calibration.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/corv_app.h"
#include "app/pages/page_builders.h"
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
#include "settings/limits.h"
#include "settings/text.h"

namespace corv::app {

using desktop::PatchSample;
using desktop::Rgb;
using desktop::WindowIdentity;
using desktop::WindowRect;
using sessions::Target;
using settings::BoundWindow;
using settings::DialogCalibration;
using settings::DialogPart;
using settings::LoopKey;
using settings::LoopSettings;
using settings::ShopDialog;

namespace {

[[noreturn]] void refuse(std::string_view text) { throw ValueError(std::string(text)); }

const Target& require_target(const std::optional<Target>& target, std::string_view text) {
  if (!target) refuse(text);
  return *target;
}

std::string point_text(const desktop::Point& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

bool same_window(const std::optional<BoundWindow>& bound, const Target& target) {
  return bound && bound->first == target.identity && bound->second == target.rect;
}

// The detail labels' titles, by capture item.
constexpr std::array<std::string_view, 6> kItemTitles{"Permit",    "Message", "Name field",
                                                      "OK button", "Message", "OK button"};
static_assert(kItemTitles.size() == settings::kCaptureItems.size());

// The badges' titles, and the dialog each stands for (none: the permit).
struct BadgeTitle {
  std::string_view title;
  std::optional<ShopDialog> dialog;
};
constexpr std::array<BadgeTitle, 3> kBadgeTitles{{
    {"Permit", std::nullopt},
    {"Store name", ShopDialog::name},
    {"Retry popup", ShopDialog::failure},
}};
static_assert(kBadgeTitles.size() == kCaptureBadges.size());

// Whether a capture is of no use to a run that confirms so.
bool not_needed(settings::CaptureItem item, settings::Confirm confirm) {
  const std::optional<settings::DialogItem> part = settings::dialog_item(item);
  if (!part) return false;
  const std::span<const DialogPart> needed = settings::needed_parts(part->dialog, confirm);
  return std::find(needed.begin(), needed.end(), part->part) == needed.end();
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

bool is_game_title(std::string_view title) {
  std::string lower(title);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("maple") != std::string::npos;
}

IndicatorLabel detail_label(settings::CaptureItem item, const settings::CaptureIndicators& flags,
                            settings::Confirm confirm) {
  const std::string title(kItemTitles[static_cast<std::size_t>(item)]);
  if (not_needed(item, confirm)) return IndicatorLabel{title + ": Not needed", kOptionalStyle};
  const bool captured = flags[item];
  return IndicatorLabel{title + ": " + (captured ? "Captured" : "Not captured"),
                        captured ? kCapturedStyle : kMissingStyle};
}

IndicatorLabel badge_label(CaptureBadge badge, const settings::CaptureIndicators& flags, settings::Confirm confirm,
                           bool capture_again) {
  const BadgeTitle& shown = kBadgeTitles[static_cast<std::size_t>(badge)];
  int count = flags[settings::CaptureItem::permit] ? 1 : 0;
  int total = 1;
  if (shown.dialog) {
    count = flags.usable(*shown.dialog, confirm);
    total = static_cast<int>(settings::needed_parts(*shown.dialog, confirm).size());
  }
  const bool complete = count == total;
  std::string text = std::string(shown.title) + ": " + (complete ? "Captured" : "Not captured");
  if (shown.dialog) {
    text += " (" + std::to_string(count) + "/" + std::to_string(total) + ")";
  } else if (capture_again) {
    text = kPermitCaptureAgain;
  }
  return IndicatorLabel{text, complete ? kCapturedStyle : kMissingStyle};
}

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

// --- the permit and the captured window -----------------------------------------------

void Calibration::capture_permit() {
  desktop::DesktopAdapter& desktop = app_.adapter();
  const std::optional<WindowIdentity> window = desktop.foreground();
  if (!window || !is_game_title(desktop.title(window->window))) refuse(kFocusNotCorvelle);
  const desktop::Point point = desktop.cursor();
  if (desktop.owner(point) != window) refuse(kHoverPermit);

  // The same window, moved: the old calibrations come along first.
  if (target_ && target_->identity == *window) {
    try {
      follow_idle_window();
    } catch (const ValueError&) {
      // A new size or a vanished window: the checks below empty what no
      // longer fits.
    }
  }
  const WindowRect rect = desktop.rect(window->window);
  target_ = Target{*window, point, rect};

  if (loop_config_.rect) {
    try {
      loop_config_ = settings::move_loop_captures(loop_config_, rect);
    } catch (const ValueError&) {
      // Taken at another size: left as they are, and invalid here.
    }
  }
  window_valid_ = true;
  rebind_dialogs(*target_);

  const std::string at = point_text(point);
  app_.target_hint().set("Captured permit at " + at + " in " + desktop.title(window->window) + ".");
  app_.hint().set("Permit slot " + at + " captured. Focus game; " + app_.shortcut_editing().hotkeys().toggle.label +
                  " starts.");
  refresh_capture_indicators();
}

void Calibration::rebind_dialogs(const Target& target) {
  if (!same_window(name_dialog_.binding, target)) {
    name_dialog_.calibration = {};
    name_dialog_.binding.reset();
    name_dialog_.hint.set(kNameNotConfigured);
  }
  if (!same_window(failure_popup_.binding, target)) {
    failure_popup_.calibration = {};
    failure_popup_.binding.reset();
    failure_popup_.hint.set(kRetryNotConfigured);
  }
  restore_dialog_captures();
}

void Calibration::follow_idle_window() {
  if (!target_ || app_.session().active()) return;
  const Target old = *target_;
  desktop::DesktopAdapter& desktop = app_.adapter();
  if (desktop.identity(old.identity.window) != std::optional(old.identity)) refuse(kCapturedGameClosed);
  const WindowRect rect = desktop.rect(old.identity.window);
  const settings::Offset offset = settings::window_offset(old.rect, rect);
  if (offset.dx == 0 && offset.dy == 0) return;

  // Everything is computed before anything is replaced.
  const BoundWindow old_bound{old.identity, old.rect};
  const BoundWindow new_bound{old.identity, rect};
  auto moved = [&](const DialogSlot& slot) -> std::optional<DialogCalibration> {
    if (slot.binding != std::optional(old_bound)) return std::nullopt;
    return settings::move_calibration(slot.calibration, offset.dx, offset.dy);
  };
  std::optional<DialogCalibration> name = moved(name_dialog_);
  std::optional<DialogCalibration> retry = moved(failure_popup_);
  std::optional<LoopSettings> loop;
  if (loop_config_.rect == old.rect) loop = settings::move_loop_captures(loop_config_, rect);

  if (name) {
    name_dialog_.calibration = std::move(*name);
    name_dialog_.binding = new_bound;
  }
  if (retry) {
    failure_popup_.calibration = std::move(*retry);
    failure_popup_.binding = new_bound;
  }
  if (loop) loop_config_ = std::move(*loop);
  target_ = Target{old.identity, {old.point.x + offset.dx, old.point.y + offset.dy}, rect};
  window_valid_ = true;
}

void Calibration::check_capture_window() {
  if (!target_) {
    window_valid_ = true;
  } else {
    try {
      follow_idle_window();
      desktop::DesktopAdapter& desktop = app_.adapter();
      window_valid_ = desktop.identity(target_->identity.window) == std::optional(target_->identity) &&
                      desktop.rect(target_->identity.window) == target_->rect;
    } catch (const ValueError&) {
      window_valid_ = false;
    } catch (const OsError&) {
      window_valid_ = false;
    }
  }
  refresh_capture_indicators();
}

// --- shop dialogs by hovering ----------------------------------------------------

void Calibration::capture_dialog(ShopDialog dialog, DialogPart part) {
  const bool name = dialog == ShopDialog::name;
  if (!name && part == DialogPart::field) throw std::logic_error("The failure popup has no field");
  const DialogTexts& texts = name ? kNameTexts : kPopupTexts;
  DialogSlot& slot = name ? name_dialog_ : failure_popup_;
  const Target target = require_target(target_, kCapturePermitFirst);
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
  const Target target = require_target(target_, kDetectPermitFirst);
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

const DialogCalibration& Calibration::name_dialog_for_run(sessions::NameInput input, settings::Confirm confirm) const {
  if (!target_ || !same_window(name_dialog_.binding, *target_)) refuse(kNameOtherWindow);
  // A handler that only watches sends nothing, so it needs no more than
  // Enter confirmation does.
  const settings::Confirm needs = input == sessions::NameInput::submit ? confirm : settings::Confirm::enter;
  if (!settings::complete(name_dialog_.calibration, ShopDialog::name, needs)) refuse(kNameIncomplete);
  return name_dialog_.calibration;
}

const DialogCalibration& Calibration::failure_popup_for_run(settings::Confirm confirm) const {
  if (!target_ || !same_window(failure_popup_.binding, *target_) ||
      !settings::complete(failure_popup_.calibration, ShopDialog::failure, confirm)) {
    refuse(kRetryIncomplete);
  }
  return failure_popup_.calibration;
}

void Calibration::persist_dialog_captures() {
  refresh_capture_indicators();
  if (!target_) return;  // every caller has one; without it there is no rectangle to save
  try {
    settings::write_dialog_captures(dialog_file_, target_->rect, name_dialog_.calibration, failure_popup_.calibration);
  } catch (const OsError& e) {
    app_.hint().set(std::string(kCaptureNotSaved) + e.what());
  } catch (const ValueError& e) {
    app_.hint().set(std::string(kCaptureNotSaved) + e.what());
  }
}

void Calibration::restore_dialog_captures() {
  if (!target_) return;
  const Target target = *target_;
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
  refresh_capture_indicators();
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
  const Target target = require_target(target_, kCapturePermitFirst);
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
  const Target target = require_target(target_, kCapturePermitFirst);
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
    if (!target_) refuse(kCapturePermitFirst);
    if (!app_.store_name_page().auto_enabled.get() || !app_.retry_popup_page().retry_enabled.get())
      refuse(kLoopNeedsHandlerOptions);
    // What the run's two handlers will be made of, checked in the order
    // their making checks it: the name dialog, the name, the popup.
    const settings::Confirm confirm = app_.clicker_page().confirm();
    name_dialog_for_run(sessions::NameInput::submit, confirm);
    settings::name_text(app_.store_name_page().store_name.get());
    failure_popup_for_run(confirm);
  }
  if (target_) rect = target_->rect;
  settings::validate_loop_settings(record, for_start, rect);
  return record;
}

void Calibration::save_loop_settings() { save_loop_record(loop_config_); }

// --- capture indicators -------------------------------------------------------------

settings::CaptureIndicators Calibration::capture_flags() const {
  return settings::capture_indicators(target_, name_dialog_.calibration, name_dialog_.binding,
                                      failure_popup_.calibration, failure_popup_.binding, window_valid_);
}

void Calibration::refresh_capture_indicators() {
  pages::refresh_setup_summary(app_);
  const settings::CaptureIndicators flags = capture_flags();
  const settings::Confirm confirm = app_.clicker_page().confirm();
  for (const KeyedWidget<settings::CaptureItem>& detail : indicators_.details) {
    const IndicatorLabel label = detail_label(detail.key, flags, confirm);
    app_.widget_call(detail.path, {"configure", "-text", label.text, "-style", label.style});
  }
  for (const std::string& button : indicators_.mouse_buttons) {
    app_.set_state(button, confirm == settings::Confirm::mouse);
  }
  const bool capture_again = target_.has_value() && !window_valid_;
  for (const KeyedWidget<CaptureBadge>& badge : indicators_.badges) {
    const IndicatorLabel label = badge_label(badge.key, flags, confirm, capture_again);
    app_.widget_call(badge.path, {"configure", "-text", label.text, "-style", label.style});
  }
}

void Calibration::save_loop_record(const LoopSettings& base) {
  LoopSettings record = assemble(base);
  settings::write_loop_settings(loop_file_, record);
  loop_config_ = std::move(record);
}

}  // namespace corv::app
