// Axis scales: data ranges that skip missing and infinite values, and axes
// that end a little past the data with ticks at 1, 2, 2.5 or 5 times a
// power of ten inside.
#pragma once
#include <vector>

namespace vorn::graphics {

struct Range {
  double lo = 0, hi = 0;
  bool any = false;
  void add(double v);  // non-finite values are skipped
};

struct Axis {
  double lo, hi;              // the axis runs over [lo, hi], lo < hi
  std::vector<double> ticks;  // inside [lo, hi]
  double step = 0;            // between ticks
};

// The axis of a range: from lo - padLo * span to hi + padHi * span (the data
// fill 1 / (1 + padLo + padHi) of it), ticks at the multiples inside of the
// 1-2-2.5-5 step nearest to `target` intervals. A range of one value is
// widened by 1 on each side (or by a tenth of its size), an empty one is
// [0, 1].
Axis niceAxis(Range r, double padLo = 0.04, double padHi = 0.04, int target = 5);

}  // namespace vorn::graphics
