#include "vorn/graphics/scale.h"

#include <cmath>

namespace vorn::graphics {

void Range::add(double v) {
  if (!std::isfinite(v)) return;
  if (!any) {
    lo = hi = v;
    any = true;
    return;
  }
  if (v < lo) lo = v;
  if (v > hi) hi = v;
}

Axis niceAxis(Range r, int target) {
  if (!r.any) r = Range{0, 1, true};
  if (r.hi == r.lo) {
    const double pad = r.lo == 0 ? 1.0 : std::fabs(r.lo) * 0.1;
    r.lo -= pad;
    r.hi += pad;
  }
  const double raw = (r.hi - r.lo) / target;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / power;
  const double step = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * power;
  Axis a;
  a.lo = std::floor(r.lo / step) * step;
  a.hi = std::ceil(r.hi / step) * step;
  if (a.hi <= a.lo) a.hi = a.lo + step;
  for (double t = a.lo; t <= a.hi + step * 1e-9; t += step) a.ticks.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
  return a;
}

}  // namespace vorn::graphics
