// How the practice game of the simulated desktop (see app/platform.h)
// plays, as the person sets it before starting the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corv::app {

// How the practice game plays, from the environment: CORVELLE_PRACTICE_PLACE_TAKEN
// is how many names are refused after each store close ("0" never), and
// CORVELLE_PRACTICE_BUYERS how long buyers take ("MIN-MAX" seconds, or
// "off"). Unset, each is the practice default.
inline constexpr std::string_view kPlaceTakenVariable = "CORVELLE_PRACTICE_PLACE_TAKEN";
inline constexpr std::string_view kBuyersVariable = "CORVELLE_PRACTICE_BUYERS";
inline constexpr int kMostPlaceTaken = 100;
inline constexpr double kLongestBuyersWait = 86400;
inline constexpr std::string_view kPracticeValueIgnored = "Corvelle: ignoring ";
inline constexpr std::string_view kPlaceTakenExpected = ": expected a whole number from 0 to 100.";
inline constexpr std::string_view kBuyersExpected = ": expected MIN-MAX in seconds, such as 5-15, up to 86400, or off.";

struct PracticeMarket {
  int place_taken = 0;
  double buyers_min = 0;
  double buyers_max = 0;   // 0: no buyers
  std::string complaints;  // one line for each value that was ignored
};
// Reads the two values as the environment gives them (nothing when unset).
PracticeMarket practice_market(std::optional<std::string_view> place_taken, std::optional<std::string_view> buyers);

}  // namespace corv::app
