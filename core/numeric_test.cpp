#include "core/numeric.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace corv {
namespace {

TEST(Numeric, RoundHalfEvenTiesGoToEven) {
  const struct {
    double in;
    double out;
  } cases[] = {
      {0.5, 0.0}, {1.5, 2.0}, {2.5, 2.0}, {-0.5, -0.0}, {-1.5, -2.0}, {-2.5, -2.0}, {2.4999999, 2.0}, {2.5000001, 3.0},
  };
  for (const auto& c : cases) EXPECT_EQ(round_half_even(c.in), c.out) << c.in;
  EXPECT_EQ(round_half_even_int(7.5), 8);
}

TEST(Numeric, FloorDivisionRoundsDown) {
  EXPECT_EQ(floor_div(7, 2), 3);
  EXPECT_EQ(floor_div(-7, 2), -4);
  EXPECT_EQ(floor_div(7, -2), -4);
  EXPECT_EQ(floor_div(-7, -2), 3);
  EXPECT_EQ(floor_div(-8, 2), -4);
  EXPECT_EQ(floor_mod(-7, 2), 1);
  EXPECT_EQ(floor_mod(7, -2), -1);
}

TEST(Numeric, RoundDigitsUsesTheBinaryValue) {
  EXPECT_EQ(round_digits(2.675, 2), 2.67);  // stored just below 2.675
  EXPECT_EQ(round_digits(0.25, 1), 0.2);
  EXPECT_EQ(round_digits(0.35, 1), 0.3);  // stored just below 0.35
  EXPECT_EQ(round_digits(1.05, 1), 1.1);  // stored just above 1.05
  EXPECT_EQ(round_digits(-0.15, 1), -0.1);
}

TEST(Errors, KindsFormOneHierarchy) {
  try {
    throw PermissionError("denied");
  } catch (const OsError& e) {
    EXPECT_STREQ(e.what(), "denied");
  }
  EXPECT_FALSE((std::is_base_of_v<OsError, ValueError>));
  EXPECT_TRUE((std::is_base_of_v<Error, TkError>));
}

}  // namespace
}  // namespace corv
