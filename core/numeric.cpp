#include "core/numeric.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corv {

double round_digits(double x, int ndigits) {
  if (!std::isfinite(x)) return x;
  // Correctly rounded decimal formatting works on the exact binary value,
  // which is what half-even rounding of the stored double must look at.
  // printf rounds the exact binary expansion in the current rounding mode
  // (to nearest, ties to even), so this matches rounding the true value.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", ndigits < 0 ? 0 : ndigits, x);
  if (ndigits >= 0) return std::strtod(buf, nullptr);
  double scale = std::pow(10.0, -ndigits);
  return std::nearbyint(x / scale) * scale;
}

}  // namespace corv
