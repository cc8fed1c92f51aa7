#include "app/practice_market.h"

#include <cmath>
#include <cstdlib>

#include "sessions/practice/game.h"

namespace corv::app {

namespace {

// A whole number written plainly, digits only.
std::optional<int> whole_number(std::string_view text, int most) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

std::optional<double> seconds(std::string_view text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  for (char c : text) {
    if ((c < '0' || c > '9') && c != '.') return std::nullopt;
  }
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(value) || value > kLongestBuyersWait) return std::nullopt;
  return value;
}

}  // namespace

PracticeMarket practice_market(std::optional<std::string_view> place_taken, std::optional<std::string_view> buyers) {
  PracticeMarket market;
  market.place_taken = sessions::practice::kPracticePlaceTaken;
  market.buyers_min = sessions::practice::kPracticeBuyersMin;
  market.buyers_max = sessions::practice::kPracticeBuyersMax;
  const auto complain = [&](std::string_view variable, std::string_view value, std::string_view expected) {
    market.complaints += std::string(kPracticeValueIgnored) + std::string(variable) + "=" + std::string(value) +
                         std::string(expected) + "\n";
  };
  if (place_taken) {
    if (const auto n = whole_number(*place_taken, kMostPlaceTaken)) {
      market.place_taken = *n;
    } else {
      complain(kPlaceTakenVariable, *place_taken, kPlaceTakenExpected);
    }
  }
  if (buyers) {
    const std::size_t dash = buyers->find('-');
    std::optional<double> low, high;
    if (dash != std::string_view::npos) {
      low = seconds(buyers->substr(0, dash));
      high = seconds(buyers->substr(dash + 1));
    }
    if (*buyers == "off") {
      market.buyers_min = market.buyers_max = 0;
    } else if (low && high && *low <= *high && *high > 0) {
      market.buyers_min = *low;
      market.buyers_max = *high;
    } else {
      complain(kBuyersVariable, *buyers, kBuyersExpected);
    }
  }
  return market;
}

}  // namespace corv::app
