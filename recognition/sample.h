// Colour-sample comparison: whether a live sample shows a saved picture again,
// and whether a sample holds enough detail to be worth saving.
#pragma once

#include <span>

#include "desktop/types.h"

namespace corv::recognition {

using desktop::Rgb;

// `a` is the saved reference and alone supplies the background colour and
// the feature positions, so the test is not symmetric.
bool patch_match(std::span<const Rgb> a, std::span<const Rgb> b);

// At least six positions stand clear (channel distance > 45) of the most
// frequent colour.
bool distinctive_patch(std::span<const Rgb> sample);

// The most frequent colour; of tied colours, the one met first. The sample
// must not be empty.
Rgb background_color(std::span<const Rgb> sample);

// Largest absolute channel difference.
int channel_distance(Rgb a, Rgb b);

}  // namespace corv::recognition
