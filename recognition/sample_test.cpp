#include "recognition/sample.h"

#include <gtest/gtest.h>

#include <vector>

namespace corv::recognition {
namespace {

using Sample = std::vector<Rgb>;

const Rgb kFill{100, 100, 100};
const Rgb kInk{10, 10, 10};

// 48 fill colours with `ink` at the first `n` positions.
Sample with_ink(int n, Rgb ink = kInk) {
  Sample s(48, kFill);
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = ink;
  return s;
}

TEST(PatchMatch, LengthsAndEmpty) {
  EXPECT_FALSE(patch_match(Sample(48, kFill), Sample(47, kFill)));
  EXPECT_FALSE(patch_match(Sample{}, Sample{}));
  EXPECT_TRUE(patch_match(with_ink(10), with_ink(10)));
  EXPECT_TRUE(patch_match(Sample{kFill}, Sample{kFill}));
}

TEST(PatchMatch, ChannelToleranceAndOverallShare) {
  Sample ref(48, kFill);
  Sample live = ref;
  live[0] = Rgb{118, 100, 100};
  EXPECT_TRUE(patch_match(ref, live));
  // 46 of 48 within 18 passes, 45 does not.
  live = ref;
  live[0] = live[1] = Rgb{119, 100, 100};
  EXPECT_TRUE(patch_match(ref, live));
  live[2] = Rgb{100, 81, 100};
  EXPECT_FALSE(patch_match(ref, live));
  // 47 of 50 meets 0.94 exactly.
  Sample ref50(50, kFill), live50(50, kFill);
  live50[0] = live50[1] = live50[2] = kInk;
  EXPECT_TRUE(patch_match(ref50, live50));
}

TEST(PatchMatch, FeatureShareAndAsymmetry) {
  const Sample ref = with_ink(10);  // ten feature positions
  Sample live = ref;
  live[0] = kFill;  // 9 of 10 features, 47 of 48 overall
  EXPECT_TRUE(patch_match(ref, live));
  live[1] = kFill;  // 8 of 10 features, 46 of 48 overall still passes
  EXPECT_FALSE(patch_match(ref, live));
  // Swapped, the eight remaining ink positions are the features, and all match.
  EXPECT_TRUE(patch_match(live, ref));
  const Sample plain(48, kFill);
  Sample two = with_ink(2);
  EXPECT_TRUE(patch_match(plain, two));
  EXPECT_FALSE(patch_match(two, plain));
}

TEST(PatchMatch, FeatureDistanceBoundary) {
  // At 45 from the background a colour is no feature; at 46 it is.
  Sample ref = with_ink(10, Rgb{145, 100, 100});
  Sample live = ref;
  live[0] = live[1] = kFill;  // 46 of 48 overall
  EXPECT_TRUE(patch_match(ref, live));
  ref = with_ink(10, Rgb{146, 100, 100});
  live = ref;
  live[0] = live[1] = kFill;
  EXPECT_FALSE(patch_match(ref, live));
}

TEST(PatchMatch, TiedBackgroundIsTheFirstInSampleOrder) {
  // 24 and 24: the colour at position 0 is the background, so the other
  // half are the feature positions.
  Sample ref(48, kFill);
  for (std::size_t i = 0; i < 24; ++i) ref[i] = kInk;
  EXPECT_EQ(background_color(ref), kInk);
  Sample live = ref;
  live[47] = kInk;
  live[46] = kInk;  // two features lost of 24, overall 46/48
  EXPECT_TRUE(patch_match(ref, live));
  live[45] = kInk;
  EXPECT_FALSE(patch_match(ref, live));
}

// Three colours 16 times each, B 40 from A and from C, A and C 80 apart:
// with A first, the C positions are the features; with B first there are
// none. Which tied colour comes first decides both tests.
TEST(PatchMatch, TiedBackgroundDecidesTheFeatures) {
  const Rgb a{100, 100, 100}, b{140, 100, 100}, c{180, 100, 100};
  auto sample = [](Rgb first, Rgb second, Rgb third) {
    Sample s;
    for (Rgb colour : {first, second, third}) s.insert(s.end(), 16, colour);
    return s;
  };
  // Two of the sixteen C positions lost: 46 of 48 overall, 14 of 16 C.
  auto lose_two = [a](Sample s) {
    s[46] = s[47] = a;
    return s;
  };
  const Sample a_first = sample(a, b, c);
  EXPECT_FALSE(patch_match(a_first, lose_two(a_first)));
  EXPECT_TRUE(distinctive_patch(a_first));
  const Sample b_first = sample(b, a, c);
  EXPECT_TRUE(patch_match(b_first, lose_two(b_first)));
  EXPECT_FALSE(distinctive_patch(b_first));
}

TEST(DistinctivePatch, CountsPositionsClearOfTheBackground) {
  EXPECT_FALSE(distinctive_patch(Sample{}));
  EXPECT_FALSE(distinctive_patch(Sample(48, kFill)));
  EXPECT_TRUE(distinctive_patch(with_ink(6)));
  EXPECT_FALSE(distinctive_patch(with_ink(5)));
  EXPECT_FALSE(distinctive_patch(with_ink(20, Rgb{145, 100, 100})));
  EXPECT_TRUE(distinctive_patch(with_ink(6, Rgb{100, 146, 100})));
}

}  // namespace
}  // namespace corv::recognition
