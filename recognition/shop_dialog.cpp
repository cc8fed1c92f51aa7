#include "recognition/shop_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/errors.h"
#include "recognition/colors.h"
#include "recognition/features.h"
#include "recognition/finders.h"
#include "recognition/tables.h"

namespace corv::recognition {

namespace {

int rounded(double v) { return static_cast<int>(std::nearbyint(v)); }

bool ok_button_pixel(Rgb c) { return c.r > 170 && c.g > 65 && c.r > c.b + 70; }

bool height_fits(DialogKind kind, const TextFeature& layout, double unscaled) {
  switch (kind) {
    case DialogKind::name: return unscaled >= 110 && unscaled <= 155;
    case DialogKind::retry: return unscaled >= 58 && unscaled <= 100;
    case DialogKind::close: {
      const auto range = layout.height_range.value_or(std::make_pair(55, 110));
      return unscaled >= range.first && unscaled <= range.second;
    }
  }
  return false;
}

std::optional<ShopDialogMatch> match_layout(const ScreenFrame& frame, const PanelBox& panel, DialogKind kind,
                                            const TextFeature& layout) {
  const double scale = static_cast<double>(panel.width) / layout.panel_width;
  if (!(scale >= 0.5 && scale <= 2)) return std::nullopt;
  if (!height_fits(kind, layout, panel.height / scale)) return std::nullopt;
  // The OK button and the name field sit where the layout puts them in the
  // panel, wherever the text is found: a few pixels refuse most layouts
  // before the text search reads the panel.
  const Point ok_offset = layout.ok_offset.value_or(Point{});
  const Point ok{panel.left + rounded(ok_offset.x * scale), panel.top + rounded(ok_offset.y * scale)};
  if (!ok_button_pixel(frame.pixel(ok.x, ok.y + rounded(7 * scale)))) return std::nullopt;
  std::optional<Point> field;
  if (kind == DialogKind::name) {
    const Point field_offset = layout.field_offset.value_or(Point{});
    field = Point{panel.left + rounded(field_offset.x * scale), panel.top + rounded(field_offset.y * scale)};
    for (int dx : {-80, 0, 80}) {
      if (min_channel(frame.pixel(field->x + rounded(dx * scale), field->y)) <= 210) return std::nullopt;
    }
  }
  const auto hit = match_text_feature<white_pixel>(frame, panel.left, panel.top, scale, layout, 6, 5, 0.9,
                                                   kind == DialogKind::close);
  if (!hit) return std::nullopt;
  ShopDialogMatch m;
  m.kind = kind;
  m.header = Point{hit->x + rounded(layout.width * hit->factor / 2), hit->y + rounded(layout.height * hit->factor / 2)};
  m.ok = ok;
  m.score = hit->score;
  if (field) m.field = *field;
  return m;
}

}  // namespace

std::string_view dialog_kind_word(DialogKind kind) {
  switch (kind) {
    case DialogKind::name: return "name";
    case DialogKind::retry: return "retry";
    case DialogKind::close: return "close";
  }
  return "";
}

std::optional<DialogKind> dialog_kind_from_word(std::string_view word) {
  if (word == "name") return DialogKind::name;
  if (word == "retry") return DialogKind::retry;
  if (word == "close") return DialogKind::close;
  return std::nullopt;
}

ShopDialogMatch detect_shop_dialog(const ScreenFrame& frame, std::span<const DialogKind> kinds) {
  const FeatureTable& features = dialog_features();
  std::optional<ShopDialogMatch> only;
  int found = 0;
  for (const PanelBox& panel : dialog_panels(frame)) {
    for (const auto& [word, reference] : features.entries()) {
      const DialogKind kind = *dialog_kind_from_word(word);
      if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
      std::array<const TextFeature*, 2> layouts{reference, nullptr};
      std::size_t count = 1;
      if (kind == DialogKind::close) {
        // The layout whose reference width is relatively nearest the panel's
        // goes first; on a tie the stored layout keeps its place.
        layouts[1] = &close_text_variant();
        count = 2;
        auto distance = [&panel](const TextFeature* f) {
          return std::fabs(static_cast<double>(panel.width) / f->panel_width - 1);
        };
        if (distance(layouts[1]) < distance(layouts[0])) std::swap(layouts[0], layouts[1]);
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (auto m = match_layout(frame, panel, kind, *layouts[i])) {
          ++found;
          only = *m;
          break;
        }
      }
    }
  }
  if (found != 1) throw NoUniqueMatchError(kNoUniqueShopDialog);
  return *only;
}

ShopDialogMatch detect_shop_dialog(const ScreenFrame& frame, std::span<const std::string> words) {
  std::vector<DialogKind> kinds;
  for (const std::string& w : words) {
    if (auto k = dialog_kind_from_word(w)) kinds.push_back(*k);
  }
  return detect_shop_dialog(frame, std::span<const DialogKind>(kinds));
}

}  // namespace corv::recognition
