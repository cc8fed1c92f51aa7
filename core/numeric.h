// The two rounding rules the whole system shares.
#pragma once

#include <cmath>
#include <cstdint>

namespace corv {

// Nearest integer with ties to even (the default floating-point rounding
// mode), as every scaled pixel offset and reported figure is rounded.
inline double round_half_even(double x) { return std::nearbyint(x); }

inline std::int64_t round_half_even_int(double x) { return static_cast<std::int64_t>(std::nearbyint(x)); }

// Integer division rounded toward negative infinity; b must not be zero.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The remainder that goes with floor_div: it takes the sign of b.
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// round(x, ndigits) on the binary value, ties to even, as reported figures
// are rounded (for example round(2.675, 2) is 2.67).
double round_digits(double x, int ndigits);

}  // namespace corv
