#include "journal/codes.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corv::journal {
namespace {

TEST(DiagnosticCode, ClassifiesTheWordingOfStopsAndErrors) {
  struct Case {
    std::string message;
    std::string_view code;
  };
  const Case cases[] = {
      {"", "none"},
      {" ", "other"},
      {"No unique TO SELL dialog found. Loop stopped without listing an item.", "sale_dialog_not_found"},
      {"No unique owner store found. Keep your own store window visible with Close Store and "
       "Sold Items.",
       "dialog_not_found"},
      {"Focus the captured game. Recapture the permit if its window moved.", "permit_not_captured"},
      {"Enter stopped: game lost focus or the recognized dialog changed.", "dialog_changed"},
      {"Close & reopen stopped: game focus or window changed.", "focus_lost"},
      {"Game window moved/resized. Capture again.", "capture_layout_changed"},
      {"Captured game window closed. Capture the permit again.", "permit_not_captured"},
      {"Owner store moved. Recapture Open Store before using the loop.", "capture_layout_changed"},
      {"Permit position is covered or outside the game.", "window_covered"},
      {"Failure popup is still visible after confirmation. Stopped; inspect it manually.", "retry_not_dismissed"},
      {"Captured header is not visible. Keep the same empty name dialog open.", "capture_not_visible"},
      {"Retry limit reached (30). Reposition or inspect the game before restarting.", "retry_limit"},
      {"Relisting step timed out: confirm_ok. Inspect the game before restarting.", "loop_timeout"},
      {"Relisting step timed out: anything at all. Inspect the game before restarting.", "loop_timeout"},
      {"Time limit reached.", "time_limit"},
      {"Stopped by user.", "user_stop"},
      {"Relisting stopped by user.", "user_stop"},
      {"App closed by user.", "app_closed"},
      {"Update required: Corvelle 1.20.0. Install and restart to continue.", "update_required"},
      {"Allow Screen Recording and Accessibility for Corvelle.", "screen_permission"},
      {"Test finished: the operating system accepted the double-click. Check the game for its "
       "result.",
       "other"},
      // Non-ASCII bytes neither match nor break the scan.
      {"Zeitlimit \xc3\xbc"
       "berschritten",
       "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(diagnostic_code(c.message), c.code) << '"' << c.message << '"';
  }
}

// Each fragment, in upper case, must come back as its own row's code: a row
// moved behind a broader one that swallows it fails here.
TEST(DiagnosticCode, EveryFragmentReachesItsOwnCode) {
  for (const auto& [fragment, code] : DIAGNOSTIC_CODES) {
    std::string upper(fragment);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    EXPECT_EQ(diagnostic_code("Run ended: " + upper + "."), code) << fragment;
  }
}

TEST(DiagnosticCode, TableHoldsTwentyNineDistinctCodesInFirstAppearanceOrder) {
  std::vector<std::string_view> distinct;
  for (const auto& row : DIAGNOSTIC_CODES) {
    if (std::find(distinct.begin(), distinct.end(), row.second) == distinct.end()) {
      distinct.push_back(row.second);
    }
  }
  const std::vector<std::string_view> expected = {"sale_dialog_not_found",
                                                  "sale_dialog_changed",
                                                  "sale_values_mismatch",
                                                  "bundle_unsupported",
                                                  "item_changed",
                                                  "loop_timeout",
                                                  "unknown_dialog",
                                                  "dialog_not_found",
                                                  "sample_not_distinctive",
                                                  "dialog_changed",
                                                  "retry_not_dismissed",
                                                  "retry_limit",
                                                  "retry_not_captured",
                                                  "retry_not_enabled",
                                                  "name_not_captured",
                                                  "capture_layout_changed",
                                                  "permit_not_captured",
                                                  "focus_lost",
                                                  "window_covered",
                                                  "capture_not_visible",
                                                  "screen_permission",
                                                  "input_permission",
                                                  "time_limit",
                                                  "click_limit",
                                                  "store_verified",
                                                  "store_not_verified",
                                                  "user_stop",
                                                  "app_closed",
                                                  "update_required"};
  EXPECT_EQ(distinct, expected);
}

}  // namespace
}  // namespace corv::journal
