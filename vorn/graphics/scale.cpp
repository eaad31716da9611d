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

Axis niceAxis(Range r, double padLo, double padHi, int target) {
  if (!r.any) r = Range{0, 1, true};
  if (r.hi == r.lo) {
    const double pad = r.lo == 0 ? 1.0 : std::fabs(r.lo) * 0.1;
    r.lo -= pad;
    r.hi += pad;
  }
  Axis a;
  const double span = r.hi - r.lo;
  if (!std::isfinite(span)) {  // from near the lowest to near the highest double: no ticks
    a.lo = r.lo;
    a.hi = r.hi;
    return a;
  }
  a.lo = r.lo - padLo * span;
  a.hi = r.hi + padHi * span;
  const double raw = (a.hi - a.lo) / target;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double best = 0;
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    const double step = f * power;
    if (best == 0 || std::fabs(std::log(raw / step)) < std::fabs(std::log(raw / best))) best = step;
  }
  a.step = best;
  // Multiples (k0 + i) * step, each computed afresh so that no error adds
  // up; counted, since near a large value k0 + 1 may not differ from k0.
  const double eps = best * 1e-9;
  const double k0 = std::ceil((a.lo - eps) / best), k1 = std::floor((a.hi + eps) / best);
  for (double i = 0; i <= std::min(k1 - k0, 50.0); ++i) {
    const double t = (k0 + i) * best;
    a.ticks.push_back(std::fabs(t) < eps ? 0.0 : t);
  }
  return a;
}

}  // namespace vorn::graphics
