// The standard normal quantile function (Wichura's AS 241, PPND16).
#pragma once

namespace vorn::graphics {

// The p-quantile of N(0, 1) for 0 < p < 1 (about 1e-16 relative); -inf and
// +inf at 0 and 1, NaN outside.
double normalQuantile(double p);

}  // namespace vorn::graphics
