// The stages of the run's handlers, and the one table of the names that the
// status texts, the time-out texts and the diagnostics show for them. The
// names are part of what the run log and the diagnostics carry, so they stay
// word for word.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace corv::sessions {

// The store-name handler: watching for two sightings of the dialog, then,
// when confirming by mouse, the field click, the typing and the OK click.
enum class NameStage { watch, field, type, ok };

// Close & reopen: Close Store, the confirmation's OK, the wait for the store
// window to go.
enum class ReopenStage { begin, confirm, closed };

// The relisting loop, in the order of a cycle. While it is at `capture` the
// session takes a place; every other stage is the loop at work.
enum class RelistStage {
  capture,
  etc,
  item,
  item_second,
  sale,
  quantity,
  price,
  sale_ok,
  listed,
  cash,
  confirm,
  opened,
  watch,
};

inline constexpr std::array<std::string_view, 4> kNameStageNames{"watch", "field", "type", "ok"};
inline constexpr std::array<std::string_view, 3> kReopenStageNames{"begin", "confirm", "closed"};
inline constexpr std::array<std::string_view, 13> kRelistStageNames{
    "capture", "etc",    "item", "item_second", "sale",   "quantity", "price",
    "sale_ok", "listed", "cash", "confirm",     "opened", "watch"};

static_assert(kNameStageNames.size() == static_cast<std::size_t>(NameStage::ok) + 1);
static_assert(kReopenStageNames.size() == static_cast<std::size_t>(ReopenStage::closed) + 1);
static_assert(kRelistStageNames.size() == static_cast<std::size_t>(RelistStage::watch) + 1);

namespace detail {
template <std::size_t N, class Stage>
constexpr std::string_view name_in(const std::array<std::string_view, N>& names, Stage stage) {
  const auto i = static_cast<std::size_t>(stage);
  return i < N ? names[i] : std::string_view{};
}
}  // namespace detail

// The stage's name ("item_second", "watch", …); empty for a value outside
// the enumeration.
constexpr std::string_view stage_name(NameStage stage) { return detail::name_in(kNameStageNames, stage); }
constexpr std::string_view stage_name(ReopenStage stage) { return detail::name_in(kReopenStageNames, stage); }
constexpr std::string_view stage_name(RelistStage stage) { return detail::name_in(kRelistStageNames, stage); }

}  // namespace corv::sessions
