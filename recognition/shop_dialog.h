// The shop dialogs: the store-name dialog, the failure popup and the
// close-store confirmation, found on blue panels by their text templates,
// then confirmed by the orange OK button (and the name field).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/types.h"
#include "recognition/errors.h"

namespace corv::recognition {

using desktop::Point;
using desktop::ScreenFrame;

inline constexpr const char* kNoUniqueShopDialog =
    "No unique supported shop dialog found. Keep it visible, or use the manual capture buttons.";

// Always tried in this order on each panel.
enum class DialogKind { name, retry, close };

// "name", "retry", "close".
std::string_view dialog_kind_word(DialogKind kind);
// The kind a word names, or nothing for any other word.
std::optional<DialogKind> dialog_kind_from_word(std::string_view word);

struct ShopDialogMatch {
  DialogKind kind = DialogKind::name;
  Point header;  // centre of the matched text box
  Point ok;
  double score = 0.0;
  std::optional<Point> field;  // the store-name field; only for "name"
  friend bool operator==(const ShopDialogMatch&, const ShopDialogMatch&) = default;
};

inline constexpr DialogKind kDefaultDialogKinds[] = {DialogKind::name, DialogKind::retry};

// The one dialog of the asked kinds on the frame. NoUniqueMatchError
// (kNoUniqueShopDialog) when none or more than one matches.
ShopDialogMatch detect_shop_dialog(const ScreenFrame& frame, std::span<const DialogKind> kinds = kDefaultDialogKinds);
// The same with kinds given as words; words that name no kind are ignored.
ShopDialogMatch detect_shop_dialog(const ScreenFrame& frame, std::span<const std::string> words);

}  // namespace corv::recognition
