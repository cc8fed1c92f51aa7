// How the program's practice game plays, as the environment sets it.
#include "app/practice_market.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corv::app {
namespace {

TEST(PracticeMarket, ReadsThePlaceTakenAndTheBuyersFromTheEnvironment) {
  struct Case {
    std::optional<std::string_view> taken, buyers;
    int place_taken;
    double low, high;
    std::string complaints;
  };
  const std::string taken_bad = std::string(kPracticeValueIgnored) + "CORVELLE_PRACTICE_PLACE_TAKEN=";
  const std::string buyers_bad = std::string(kPracticeValueIgnored) + "CORVELLE_PRACTICE_BUYERS=";
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1, 5, 15, ""},
      {"0", "off", 0, 0, 0, ""},
      {"2", "0.5-1.5", 2, 0.5, 1.5, ""},
      {"100", "3-3", 100, 3, 3, ""},
      {"101", "15-5", 1, 5, 15,
       taken_bad + "101" + std::string(kPlaceTakenExpected) + "\n" + buyers_bad + "15-5" +
           std::string(kBuyersExpected) + "\n"},
      {"-1", "5", 1, 5, 15,
       taken_bad + "-1" + std::string(kPlaceTakenExpected) + "\n" + buyers_bad + "5" + std::string(kBuyersExpected) +
           "\n"},
      {"two", "0-0", 1, 5, 15,
       taken_bad + "two" + std::string(kPlaceTakenExpected) + "\n" + buyers_bad + "0-0" + std::string(kBuyersExpected) +
           "\n"},
      {"", "1e3-2e3", 1, 5, 15,
       taken_bad + std::string(kPlaceTakenExpected) + "\n" + buyers_bad + "1e3-2e3" + std::string(kBuyersExpected) +
           "\n"},
      {std::nullopt, "1-99999", 1, 5, 15, buyers_bad + "1-99999" + std::string(kBuyersExpected) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.taken.value_or("(unset)")) + " " + std::string(c.buyers.value_or("(unset)")));
    const PracticeMarket m = practice_market(c.taken, c.buyers);
    EXPECT_EQ(m.place_taken, c.place_taken);
    EXPECT_EQ(m.buyers_min, c.low);
    EXPECT_EQ(m.buyers_max, c.high);
    EXPECT_EQ(m.complaints, c.complaints);
  }
}

}  // namespace
}  // namespace corv::app
