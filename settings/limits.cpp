#include "settings/limits.h"

#include <cmath>

#include "core/errors.h"

namespace corv::settings {

std::pair<double, double> limits(const LimitValue& rate, const LimitValue& seconds) {
  const double r = to_float(rate);
  const double s = to_float(seconds);
  if (!std::isfinite(r) || r < 1 || r > 20) throw ValueError(kRateRange);
  if (!std::isfinite(s) || s < 1 || s > 120) throw ValueError(kTimeLimitRange);
  return {r, s};
}

std::string name_text(std::string_view value) {
  const std::string_view name = strip_space(value);
  if (name.empty() || code_points(name) > 40) throw ValueError(kStoreNameInvalid);
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) throw ValueError(kStoreNameInvalid);
  }
  return std::string(name);
}

std::string name_text(const Json& value) { return name_text(text_form(value)); }

}  // namespace corv::settings
