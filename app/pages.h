// The six pages of the main window: their titles, their two orders and the
// short labels of their sidebar buttons.
#pragma once

#include <array>
#include <string_view>

namespace corv::app {

inline constexpr std::string_view kClickerPage = "Clicker";
inline constexpr std::string_view kStoreNamePage = "Store name";
inline constexpr std::string_view kRetryPage = "Retry popup";
inline constexpr std::string_view kShortcutsPage = "Shortcuts";
inline constexpr std::string_view kPacingPage = "Pacing";
inline constexpr std::string_view kUpdatesPage = "Updates";

// Notebook order: the order the pages are made in.
inline constexpr std::array<std::string_view, 6> kPageTitles = {kClickerPage,   kStoreNamePage, kRetryPage,
                                                                kShortcutsPage, kPacingPage,    kUpdatesPage};

// Sidebar order, which Ctrl+1 to Ctrl+6 follow: Pacing comes before Shortcuts.
inline constexpr std::array<std::string_view, 6> kSidebarOrder = {kClickerPage, kStoreNamePage, kRetryPage,
                                                                  kPacingPage,  kShortcutsPage, kUpdatesPage};

// The sidebar button's text; a page without a short label ("Pacing") shows
// its title.
constexpr std::string_view sidebar_label(std::string_view title) {
  if (title == kClickerPage) return "Home";
  if (title == kStoreNamePage) return "Name";
  if (title == kRetryPage) return "Retry";
  if (title == kShortcutsPage) return "Keys";
  if (title == kUpdatesPage) return "Account";
  return title;
}

}  // namespace corv::app
