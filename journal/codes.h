// Stop and error texts reduced to short, stable codes. An event leaving the
// machine carries the code, never the text, so the code is all that tells
// support why a run ended. The fragments below are part of the wording
// contract of every stop and error text in the program.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace corv::journal {

// (fragment, code): the first row whose fragment occurs in the lower-cased
// text wins, so narrower fragments stand before broader ones.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 36> DIAGNOSTIC_CODES{{
    {"no unique to sell", "sale_dialog_not_found"},
    {"to sell dialog changed", "sale_dialog_changed"},
    {"quantity or price readback", "sale_values_mismatch"},
    {"bundle selling", "bundle_unsupported"},
    {"selected item", "item_changed"},
    {"item changed", "item_changed"},
    {"relisting step timed out", "loop_timeout"},
    {"unknown dialog", "unknown_dialog"},
    {"no unique", "dialog_not_found"},
    {"no supported", "dialog_not_found"},
    {"not distinctive", "sample_not_distinctive"},
    {"solid color", "sample_not_distinctive"},
    {"changed during", "dialog_changed"},
    {"dialog changed", "dialog_changed"},
    {"popup is still visible", "retry_not_dismissed"},
    {"retry limit", "retry_limit"},
    {"retry popup:", "retry_not_captured"},
    {"enable calibrated retry", "retry_not_enabled"},
    {"store name:", "name_not_captured"},
    {"game size changed", "capture_layout_changed"},
    {"store-name dialog", "name_not_captured"},
    {"capture the permit", "permit_not_captured"},
    {"recapture", "capture_layout_changed"},
    {"window moved", "capture_layout_changed"},
    {"focus", "focus_lost"},
    {"covered", "window_covered"},
    {"not visible", "capture_not_visible"},
    {"screen recording", "screen_permission"},
    {"accessibility", "input_permission"},
    {"time limit", "time_limit"},
    {"click limit", "click_limit"},
    {"own-store window detected", "store_verified"},
    {"opening was not confirmed", "store_not_verified"},
    {"stopped by user", "user_stop"},
    {"app closed", "app_closed"},
    {"update required", "update_required"},
}};

// A text that matches no row.
inline constexpr std::string_view CODE_OTHER = "other";
// The empty text: no reason at all.
inline constexpr std::string_view CODE_NONE = "none";

// The code of a stop reason or error text: a table code, "other" for any
// other non-empty text (spaces count), "none" for the empty text. Pure.
std::string_view diagnostic_code(std::string_view message) noexcept;

}  // namespace corv::journal
