#include "updates/native/casefold.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corv::updates {
namespace {

TEST(Casefold, ClassicPairsFoldAlike) {
  struct Case {
    const char* what;
    std::string text;
    std::string folded;
  } cases[] = {
      {"ASCII", "Readme.TXT", "readme.txt"},
      {"sharp s",
       "Stra\xC3\x9F"
       "e",
       "strasse"},
      {"capital sharp s", "\xE1\xBA\x9E", "ss"},
      {"fi ligature", "\xEF\xAC\x81le", "file"},
      {"capital sigma", "\xCE\xA3", "\xCF\x83"},
      {"final sigma folds like medial", "\xCF\x82", "\xCF\x83"},
      {"Kelvin sign", "\xE2\x84\xAA", "k"},
      {"dotted capital I keeps its dot", "\xC4\xB0", "i\xCC\x87"},
      {"micro sign", "\xC2\xB5", "\xCE\xBC"},
      {"outside the BMP", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret
      {"nothing to fold", "cacert.pem", "cacert.pem"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(casefold(c.text), c.folded) << c.what;

  // Folding is not normalisation: a precomposed letter and its decomposed
  // form stay apart, as they do on disk.
  EXPECT_NE(casefold("\xC3\x9C"), casefold("U\xCC\x88"));
  EXPECT_EQ(casefold("\xC3\x9C"), casefold("\xC3\xBC"));
}

TEST(Casefold, RefusesWhatIsNotUtf8) {
  for (const std::string bad : {"a\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3"}) {
    EXPECT_EQ(casefold(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace corv::updates
