#include "testkit/wine/practice_game.h"

#include <charconv>
#include <cmath>

namespace corv::sessions::practice::win32 {

namespace {

std::optional<int> whole(std::string_view text, int most) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '-' || value > most) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> seconds(std::string_view text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  for (char c : text) {
    if ((c < '0' || c > '9') && c != '.') return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value > kLongestBuyersWait) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<GameOptions> parse_game_options(const std::vector<std::string>& words) {
  GameOptions options;
  options.left = 0;
  options.top = 0;
  options.place_taken = kPracticePlaceTaken;
  options.buyers_min = kPracticeBuyersMin;
  options.buyers_max = kPracticeBuyersMax;
  for (std::size_t i = 0; i < words.size(); i += 2) {
    if (i + 1 >= words.size()) return std::nullopt;
    const std::string_view name = words[i];
    const std::string_view value = words[i + 1];
    if (name == kAtOption) {
      const std::size_t comma = value.find(',');
      if (comma == std::string_view::npos) return std::nullopt;
      const auto x = whole(value.substr(0, comma), 16384);
      const auto y = whole(value.substr(comma + 1), 16384);
      if (!x || !y) return std::nullopt;
      options.left = *x;
      options.top = *y;
    } else if (name == kPlaceTakenOption) {
      const auto n = whole(value, kMostPlaceTaken);
      if (!n) return std::nullopt;
      options.place_taken = *n;
    } else if (name == kBuyersOption) {
      if (value == kBuyersOff) {
        options.buyers_min = options.buyers_max = 0;
        continue;
      }
      const std::size_t dash = value.find('-');
      if (dash == std::string_view::npos) return std::nullopt;
      const auto low = seconds(value.substr(0, dash));
      const auto high = seconds(value.substr(dash + 1));
      if (!low || !high || *low > *high || !(*high > 0)) return std::nullopt;
      options.buyers_min = *low;
      options.buyers_max = *high;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

std::string_view overlay_word(Overlay overlay) {
  switch (overlay) {
    case Overlay::none: return "none";
    case Overlay::name: return "name";
    case Overlay::popup: return "popup";
    case Overlay::close_confirm: return "close_confirm";
    case Overlay::sale: return "sale";
    case Overlay::open_confirm: return "open_confirm";
  }
  return "none";
}

std::string state_line(const Game& game) {
  const std::string_view store = !game.store() ? "none" : game.store_open() ? "open" : "shown";
  std::string line(kStateLine);
  line += ' ';
  line += overlay_word(game.overlay());
  line += ' ';
  line += store;
  line += ' ';
  line += game.typed_name();
  return line;
}

}  // namespace corv::sessions::practice::win32
