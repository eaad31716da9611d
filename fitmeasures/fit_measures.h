// What the fit statistics, the covariance tables, the final weighted least
// squares and the tests share.
#pragma once
#include <cstdint>

struct ProcCtx;

inline constexpr double kFitTiny = 1.110223024625157e-16;      // sums below this count as 0
inline constexpr double kScaleCollapse = 1.053671212772351e-08;  // a scale at or below it collapsed
inline constexpr double kLargest = 1.7976931348623157e+308;

// The four goodness-of-fit statistics of a fit, in table order.
struct GoodFitStats {
  double rSquare, aicr, bicr, deviance;
};

// The "GoodFit" table with the object label `labelMsg` of catalogue 0.
void zgoodfittable(ProcCtx* ctx, int32_t labelMsg, const GoodFitStats& s);

// R-Square, Deviance, AICR and BICR from the objectives of the full and the
// null model: the largest double stands for a degenerate objective, and
// AICR is missing without a positive derivative sum.
GoodFitStats zgoodfitstats(double sFull, double sNull, double sPsi2, double sDpsi, double sigma, int32_t p,
                           int32_t n);

// The special missing value '-', for cells that do not apply.
double zmissingdash();
