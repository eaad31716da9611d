// The tuning constant c1 of MM estimation from a Gaussian efficiency: the
// polynomial fits, per chi function, in chi-square and F quantiles of the
// efficiency.
#include "frame/options/options.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "numeric/distributions.h"

namespace {

constexpr double kEffMin = 0.001;
constexpr double kEffMax = 0.999;
constexpr double kEffDefault = 0.85;

double quantChisq(double p, double df) {
  double q = 0.0;
  zchisqquant(p, df, &q);
  return q;
}
double quantF(double p, double d1, double d2) {
  double q = 0.0;
  zfquant(p, d1, d2, &q);
  return q;
}

}  // namespace

double zmmtuning(ProcCtx* ctx, double eff) {
  if (eff < kEffMin || eff > kEffMax) {
    zwarn(ctx, msg724::kEffOutOfRange, {msgDouble(eff)});
    eff = kEffDefault;
  }
  const double q2 = quantChisq(eff, 2.0);
  const double q3 = quantChisq(eff, 3.0);
  const double q4 = quantChisq(eff, 4.0);
  const double f22 = quantF(eff, 2.0, 2.0);
  const double f77 = quantF(eff, 7.0, 7.0);
  // Left to right, as the fits were published.
  switch (ctx->mmBlock->chiFunction[2]) {
    case kChiTukey:
      return 0.07955 - 0.10426 * q2 - 1.34641 * q3 + 1.38632 * q4 - 0.00017506 * f22 + 0.68758 * f77;
    case kChiYohai:
      return 0.12413 * q2 + 0.0238 - 0.68842 * q3 + 0.59891 * q4 + 0.00000414 * f22 - 0.00267 * f77;
    default:
      return 0.0;
  }
}
