// The six pages of the main window: their titles, their two orders and the
// short labels of their sidebar buttons.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace corv::app {

// Notebook order: the order the pages are made in.
enum class PageId { clicker, store_name, retry_popup, shortcuts, pacing, updates };
inline constexpr std::array<PageId, 6> kPages = {PageId::clicker,   PageId::store_name, PageId::retry_popup,
                                                 PageId::shortcuts, PageId::pacing,     PageId::updates};

// The titles the notebook's tabs show, in notebook order.
inline constexpr std::array<std::string_view, 6> kPageTitles = {"Clicker",   "Store name", "Retry popup",
                                                                "Shortcuts", "Pacing",     "Updates"};
static_assert(kPageTitles.size() == kPages.size());
constexpr std::string_view page_title(PageId page) { return kPageTitles[static_cast<std::size_t>(page)]; }

// The page a title names, or nothing.
constexpr std::optional<PageId> page_titled(std::string_view title) {
  for (PageId page : kPages) {
    if (page_title(page) == title) return page;
  }
  return std::nullopt;
}

// Sidebar order, which Ctrl+1 to Ctrl+6 follow: Pacing comes before Shortcuts.
inline constexpr std::array<PageId, 6> kSidebarOrder = {PageId::clicker, PageId::store_name, PageId::retry_popup,
                                                        PageId::pacing,  PageId::shortcuts,  PageId::updates};

// The sidebar button's text, in notebook order; a page without a short
// label (Pacing) shows its title.
inline constexpr std::array<std::string_view, 6> kSidebarLabels = {"Home", "Name",   "Retry",
                                                                   "Keys", "Pacing", "Account"};
static_assert(kSidebarLabels.size() == kPages.size());
constexpr std::string_view sidebar_label(PageId page) { return kSidebarLabels[static_cast<std::size_t>(page)]; }

}  // namespace corv::app
