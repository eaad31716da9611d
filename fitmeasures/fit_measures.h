// What the fit statistics, the covariance tables, the final weighted least
// squares and the tests share.
#pragma once
#include <cstdint>

#include "numeric/constants.h"

struct ProcCtx;

inline constexpr double kFitTiny = kRoundoff;  // sums below this count as 0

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

// The sums over the full model's residuals (obsResidual) and the weights of
// its last reweighting step, with the fit's rho and psi'; nullNoInt is the
// null objective under NOINT, on (y - o) / sigma.
struct FullSums {
  double psi2, dpsi, full, nullNoInt;
  FullSums& operator+=(const FullSums& o) {
    psi2 += o.psi2;
    dpsi += o.dpsi;
    full += o.full;
    nullNoInt += o.nullNoInt;
    return *this;
  }
};
using RhoFn = double (*)(const ProcCtx*, double);
FullSums zfullsums(ProcCtx* ctx, double sigma, RhoFn rho, RhoFn dpsi);
// The objective sum of f rho(r / sigma) over obsResidual.
double zresidobjective(ProcCtx* ctx, double sigma, RhoFn rho);
// Where a method keeps its goodness-of-fit values.
struct GoodFitOut {
  double *rhoNull, *rhoFull, *rSquare, *aicr, *bicr, *deviance;
};
// The goodness-of-fit step of a fit at scale sigma: the full sums (the Rho
// test's full objective too), the null objective (under NOINT from the sums,
// else after nullFit, false when it failed), the statistics into out and the
// table labelled labelMsg. 1, or -1 when the null fit failed.
int32_t zgoodfitrun(ProcCtx* ctx, double sigma, RhoFn rho, RhoFn dpsi, bool (*nullFit)(ProcCtx*, double sigma),
                    int32_t labelMsg, const GoodFitOut& out);
// The final check of a location-only null fit that ran `iterations` steps:
// the weighted-residual criterion into *finalCrit, then the message of a
// fit that ran out of iterations, failed the check or converged.
void znullfitend(ProcCtx* ctx, int32_t iterations, double* finalCrit, int32_t maxIterMsg, int32_t convergedMsg);

// The slices of a pass over the kept observations: those the fit's own
// passes take (its observations and design columns, mest/row_slices.h), so
// that the passes here go to threads exactly when the fit's did; 0 when
// they run serially.
int32_t zfitslices(ProcCtx* ctx);

// The special missing value '-', for cells that do not apply.
double zmissingdash();
