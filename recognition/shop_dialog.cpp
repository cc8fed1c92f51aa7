#include "recognition/shop_dialog.h"

#include "core/errors.h"

namespace corv::recognition {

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

ShopDialogMatch detect_shop_dialog(const ScreenFrame&, std::span<const DialogKind>) {
  throw ValueError(kNoUniqueShopDialog);
}

ShopDialogMatch detect_shop_dialog(const ScreenFrame& frame, std::span<const std::string> words) {
  std::vector<DialogKind> kinds;
  for (const std::string& w : words) {
    if (auto k = dialog_kind_from_word(w)) kinds.push_back(*k);
  }
  return detect_shop_dialog(frame, std::span<const DialogKind>(kinds));
}

}  // namespace corv::recognition
