#include "core/utf8.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(Utf8, DecodesValidTextAndRefusesEveryMalformedForm) {
  EXPECT_EQ(utf8_code_points("a\xC3\xA9\xE2\x80\x93\xF0\x9F\x98\x80"),
            (std::u32string{U'a', U'\u00e9', U'\u2013', U'\U0001F600'}));
  const char* bad[] = {
      "\x80",              // lone continuation
      "\xC3",              // cut short
      "\xE2\x80",          // cut short
      "\xC0\xA0",          // overlong space
      "\xE0\x80\xA0",      // overlong
      "\xED\xA0\x80",      // surrogate D800
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF8\x88\x80\x80\x80",
      "\xC3\x28",          // bad continuation
  };
  for (const char* b : bad) {
    EXPECT_FALSE(valid_utf8(b)) << b;
    EXPECT_FALSE(utf8_code_points(b).has_value());
  }
  std::size_t i = 0;
  char32_t cp = 0;
  EXPECT_FALSE(next_code_point("\xC3(", i, cp));
  EXPECT_EQ(i, 0u);  // left where it was
}

TEST(Utf8, EncodesBackAndSplitsIntoSurrogates) {
  std::string out;
  for (char32_t cp : {U'a', U'\u00e9', U'\u2013', U'\U0001F600'}) append_utf8(out, cp);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x80\x93\xF0\x9F\x98\x80");
  EXPECT_EQ(utf16_units(U'\u00e9'), u"\u00e9");
  EXPECT_EQ(utf16_units(U'\U0001F600'), (std::u16string{0xD83D, 0xDE00}));
}

}  // namespace
}  // namespace corv
