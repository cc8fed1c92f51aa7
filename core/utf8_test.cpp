#include "core/utf8.h"

#include <string>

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
      "\xC3\x28",  // bad continuation
  };
  for (const char* b : bad) {
    EXPECT_FALSE(valid_utf8(b)) << b;
    EXPECT_FALSE(utf8_code_points(b).has_value());
  }
  // Long ASCII runs are checked a word at a time: a fault or a valid
  // sequence at any place against the words' edges is still seen.
  for (std::size_t before = 0; before <= 17; ++before) {
    for (const char* b : bad) {
      const std::string text = std::string(before, 'a') + b + std::string(9, 'z');
      EXPECT_FALSE(valid_utf8(text)) << before << ' ' << b;
    }
    EXPECT_TRUE(valid_utf8(std::string(before, 'a') + "\xF0\x9F\x98\x80" + std::string(before, 'z')));
    EXPECT_FALSE(valid_utf8(std::string(before, 'a') + "\xE2\x80"));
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

TEST(Utf8, ReplacesEachMaximalIllFormedSubpartWithOneReplacementCharacter) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const std::string_view R = "\xEF\xBF\xBD";  // U+FFFD
  const std::string r1(R), r2 = r1 + r1, r3 = r2 + r1, r4 = r3 + r1, r5 = r4 + r1;
  const std::string cut_after = r1 + "A", kept_then_cut = "a\xC3\xA9" + r1, emoji_then_stray = "\xF0\x9F\x98\x80" + r1,
                    one_bad = "ok " + r1 + "!";
  const Case cases[] = {
      {"plain a\xC3\xA9\xE2\x80\x93", "plain a\xC3\xA9\xE2\x80\x93"},
      {"ok \xFF!", one_bad},
      {"\xE2\x80", r1},  // a cut sequence is one subpart
      {"\xE2\x80"
       "A",
       cut_after},
      {"\xF0\x9F\x98", r1},
      {"a\xC3\xA9\xC3", kept_then_cut},
      {"\xF0\x9F\x98\x80\x80", emoji_then_stray},
      {"\xC0\xAF", r2},  // overlong: no byte starts a sequence
      {"\xE0\x80\xAF", r3},
      {"\xED\xA0\x80", r3},      // surrogate
      {"\xF4\x90\x80\x80", r4},  // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", r5},
  };
  for (const Case& c : cases) {
    const std::string got = utf8_replacing_invalid(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    EXPECT_TRUE(valid_utf8(got));
  }
}

}  // namespace
}  // namespace corv
