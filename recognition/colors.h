// The four colour classes the recognisers share. Each is a pure test of one
// colour with fixed bounds; none contains (0, 0, 0), the colour a frame gives
// outside its edges, so probes that run past an edge fail there.
//
// Hot loops take a class as a template argument (`scan_color_runs<blue_pixel>`)
// so the test inlines; `PixelClass` is the plain function-pointer form.
#pragma once

#include <algorithm>

#include "desktop/types.h"

namespace corv::recognition {

using desktop::Rgb;

using PixelClass = bool (*)(Rgb);

// The blue of a dialog panel; the only class with inclusive bounds.
constexpr bool blue_pixel(Rgb c) {
  // Bitwise conjunctions: the hot scans meet every kind of colour, and
  // branches on each bound mispredict.
  return (c.r >= 20) & (c.r <= 150) & (c.g >= 85) & (c.b >= 125) & (c.b - c.r >= 45) & (c.g - c.r >= 20);
}

// The light text of a shop dialog: every channel above 180 and a spread of at
// most 64. Channel order does not matter.
constexpr bool white_pixel(Rgb c) {
  const int lo = std::min({c.r, c.g, c.b});
  const int hi = std::max({c.r, c.g, c.b});
  return lo > 180 && hi - lo < 65;
}

// The orange of a button.
constexpr bool orange_pixel(Rgb c) { return (c.r > 170) & (c.g > 75) & (c.g < 190) & (c.r > c.b + 70); }

// The light label text of the own-store window.
constexpr bool owner_label_pixel(Rgb c) { return (c.r > 185) & (c.g > 175) & (c.b > 110) & (c.r - c.g < 50); }

// Smallest channel; the dark/light tests of the TO SELL dialog and the
// read-back use it.
constexpr int min_channel(Rgb c) { return std::min({c.r, c.g, c.b}); }

}  // namespace corv::recognition
