#include "recognition/sale_dialog.h"

#include <cmath>

#include "core/errors.h"

namespace corv::recognition {

double sale_dialog_scale(int panel_width) {
  return std::nearbyint(static_cast<double>(panel_width) / kSalePanelWidth * 8) / 8;
}

SaleDialogMatch detect_sale_dialog(const ScreenFrame&) { throw ValueError(kNoUniqueSaleDialog); }

}  // namespace corv::recognition
