// Axis scales: data ranges that skip missing and infinite values, and tick
// marks at 1, 2 or 5 times a power of ten.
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
};

// Ticks at a 1-2-5 step giving about `target` intervals; the axis extends to
// the ticks around the range. A range of one value is widened by 1 on each
// side (or by a tenth of its size), an empty one is [0, 1].
Axis niceAxis(Range r, int target = 5);

}  // namespace vorn::graphics
