// The TO SELL dialog: a pink panel with its title bitmap above, quantity and
// price fields to its right, a bundle box and an orange OK button.
#pragma once

#include "desktop/types.h"
#include "recognition/errors.h"

namespace corv::recognition {

using desktop::Point;
using desktop::Rgb;
using desktop::ScreenFrame;

inline constexpr const char* kBundleSelling =
    "Bundle selling is not supported by the relisting loop. Uncheck Sell in a bundle.";
inline constexpr const char* kNoUniqueSaleDialog =
    "No unique TO SELL dialog found. Loop stopped without listing an item.";

// The dialog's panel colour; local to this detector.
constexpr bool pink_pixel(Rgb c) {
  return (c.r > 165) & (c.g > 60) & (c.g < 145) & (c.b > 100) & (c.b < 170) & (c.r > c.g + 50) & (c.b > c.g + 20);
}

struct SaleDialogMatch {
  Point quantity;
  Point price;
  Point ok;
  Point header;  // middle of the title text
  friend bool operator==(const SaleDialogMatch&, const SaleDialogMatch&) = default;
};

// Width of the pink panel at scale 1.
inline constexpr int kSalePanelWidth = 149;

// The dialog scale of a grown panel width: the nearest eighth of width / 149.
double sale_dialog_scale(int panel_width);

// Whether any picture can pass the title test at scale s in one sampling
// mode. Below scale 1 several title cells can share one sample pixel; where
// dark and light cells share pixels beyond the test's tolerance, no title is
// ever recognised at that scale.
bool sale_title_can_pass(double s, bool truncate);

// corv::ValueError kBundleSelling as soon as a found dialog has its bundle box
// ticked; NoUniqueMatchError kNoUniqueSaleDialog unless exactly one dialog
// matches after the whole frame was searched.
SaleDialogMatch detect_sale_dialog(const ScreenFrame& frame);

}  // namespace corv::recognition
