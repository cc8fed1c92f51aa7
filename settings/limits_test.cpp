#include "settings/limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.h"
#include "settings/text.h"

namespace corv::settings {
namespace {

TEST(NumberReaders, FloatGrammar) {
  const struct {
    const char* text;
    double value;
  } ok[] = {{"3", 3},
            {" 12.5 ", 12.5},
            {"-4", -4},
            {"1e1", 10},
            {".5", 0.5},
            {"2.", 2},
            {"+1.5E-1", 0.15},
            {"\t7\n", 7},
            {"\u30007\u00a0", 7},
            {"1e400", INFINITY},
            {"-1e400", -INFINITY},
            {"InFinity", INFINITY},
            {"-inf", -INFINITY}};
  for (const auto& c : ok) EXPECT_EQ(parse_float_text(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isnan(parse_float_text(" NaN ")));
  EXPECT_EQ(parse_float_text(std::string(100000, '9')), INFINITY);
  for (const char* bad : {"", " ", "abc", "1,5", "1e", ".", "e5", "0x10", "1_0", "--1", "infinit", "1.5.2", "3 4"}) {
    EXPECT_THROW(parse_float_text(bad), ValueError) << bad;
  }
}

TEST(NumberReaders, IntegerGrammar) {
  EXPECT_EQ(parse_int_text(" 3000 "), 3000);
  EXPECT_EQ(parse_int_text("+7"), 7);
  EXPECT_EQ(parse_int_text("-12"), -12);
  EXPECT_EQ(parse_int_text(std::string(5000, '9')), std::numeric_limits<std::int64_t>::max());
  for (const char* bad : {"", "3000.0", "3e3", "3000.5", "1,000", "+", " - 1"}) {
    EXPECT_THROW(parse_int_text(bad), ValueError) << bad;
  }
}

TEST(Limits, ConvertsAndChecksInOrder) {
  EXPECT_EQ(limits("3", "20"), std::make_pair(3.0, 20.0));
  EXPECT_EQ(limits(" 12.5 ", 60), std::make_pair(12.5, 60.0));
  EXPECT_EQ(limits(20, 120), std::make_pair(20.0, 120.0));
  EXPECT_EQ(limits(1.0, "1"), std::make_pair(1.0, 1.0));

  const struct {
    LimitValue rate, seconds;
    const char* text;
  } refused[] = {
      {"20.01", "20", kRateRange},     {"0.99", "20", kRateRange},    {0, "20", kRateRange},
      {-3, "20", kRateRange},          {"nan", "20", kRateRange},     {"inf", "20", kRateRange},
      {"-Infinity", "20", kRateRange}, {"3", "0.5", kTimeLimitRange}, {"3", 121, kTimeLimitRange},
      {"3", "-1", kTimeLimitRange},    {"3", "NaN", kTimeLimitRange}, {"abc", "20", kNotANumber},
      {"", "20", kNotANumber},         {50, "abc", kNotANumber},
  };
  for (const auto& c : refused) {
    try {
      limits(c.rate, c.seconds);
      ADD_FAILURE() << c.rate << " " << c.seconds;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.rate << " " << c.seconds;
    }
  }
  EXPECT_THROW(limits(nullptr, "20"), TypeError);
  EXPECT_THROW(limits("3", Json::array()), TypeError);
  EXPECT_THROW(limits(true, "20"), TypeError);
  EXPECT_EQ(std::string(kTimeLimitRange), "Use a time limit of 1\u2013120 seconds.");
}

TEST(NameText, TrimsAndCountsCodePoints) {
  EXPECT_EQ(name_text("  My Shop  "), "My Shop");
  EXPECT_EQ(name_text("\tShop\t"), "Shop");
  EXPECT_EQ(name_text("\u00a0\u3000Shop\u2029"), "Shop");
  EXPECT_EQ(name_text(Json(123)), "123");
  EXPECT_EQ(name_text("  " + std::string(40, 'x') + "  "), std::string(40, 'x'));
  std::string hangul;
  for (int i = 0; i < 40; ++i) hangul += "\uac00";
  EXPECT_EQ(name_text(hangul), hangul);
  EXPECT_EQ(name_text("a\u0085b"), "a\u0085b");  // C1 controls inside pass
  for (const std::string& bad : {std::string(""), std::string("   "), std::string(41, 'x'), hangul + "\uac00",
                                 std::string("a\tb"), std::string("a\nb"),
                                 std::string("a\x7f"
                                             "b")}) {
    try {
      name_text(bad);
      ADD_FAILURE() << bad;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), "Enter a store name with 1\u201340 visible characters.");
    }
  }
}

TEST(TextForm, MatchesStoredValues) {
  EXPECT_EQ(text_form(Json("Ctrl+S")), "Ctrl+S");
  EXPECT_EQ(text_form(Json(5)), "5");
  EXPECT_EQ(text_form(Json(1.0)), "1.0");
  EXPECT_EQ(text_form(Json(true)), "True");
  EXPECT_EQ(text_form(Json(nullptr)), "None");
}

}  // namespace
}  // namespace corv::settings
