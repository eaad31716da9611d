// zbiastest: whether the MM estimate moved away from its robust start, by
// the M scale of the final residuals against the fixed scale.
//
// The influence functions of the statistic are u w(u) with their own
// derivatives, for both chi families: T is then invariant to a constant
// factor in psi and keeps its chi-square limit. (Tukey's v (1 - v^2)^2,
// psi divided by c, paired with the derivative of the undivided psi, would
// leave c0 and c1 in the variance and make the test reject too often.)
#include <bit>
#include <cmath>
#include <cstdint>

#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/strings.h"
#include "numeric/distributions.h"
#include "smm/mm.h"

namespace {

// Within the relative rounding of the scale iteration, no increase.
constexpr double kNoIncrease = 0.9999999894632878;
constexpr uint64_t kSpecialMissingI = 0xFFFFB60000000000ull;

double criticalValue(ProcCtx* ctx, int32_t df) {
  double level = ctx->mmBlock->biasLevel;
  if (level < 1e-5 || level > 0.99999) {
    zwarn(ctx, msg724::kBiasLevelOutOfRange);
    level = 0.99;
  }
  double q = 0.0;
  zchisqquant(level, static_cast<double>(df), &q);
  return q;
}

void table(ProcCtx* ctx, MmBiasResult* r, int32_t* df) {
  DataTable t = ztablecreate(ctx, "BiasTest", hostStrMsg(0, 235));
  ztablecolumn(t, vtDouble, "ChiSquare", 45, &r->t);
  ztablecolumn(t, vtInt, "DF", 40, df);
  ztablecolumn(t, vtDouble, "ProbChiSq", 46, &r->p);
  ztableopen(ctx, t, "vorn.Durafit.BiasTest");
  ztablerow(t);
  ztableclose(ctx, t);
}

}  // namespace

MmBiasResult zbiasstat(const ProcCtx* ctx, const double* r0, int32_t n, double sigma, double s1, double q) {
  MmBiasResult out{0.0, 1.0, 0};
  if (sigma >= s1 * kNoIncrease) return out;
  const MmBlock* mm = ctx->mmBlock;
  const LossFamily* fam = zchifamily(mm->chiFunction[0]);
  const LossConsts c0 = zchiconsts(mm->c0), c1 = zchiconsts(mm->c1);
  double a0 = 0.0, a1 = 0.0, b = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double u = r0[i] / sigma;
    a0 += fam ? fam->dpsi(u, c0) : 0.0;
    a1 += fam ? fam->dpsi(u, c1) : 0.0;
    b += u * (fam ? u * fam->weight(u, c0) : 0.0);
  }
  a0 /= n;
  a1 /= n;
  double d = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double u = r0[i] / sigma;
    const double psi0 = fam ? u * fam->weight(u, c0) : 0.0;
    const double psi1 = fam ? u * fam->weight(u, c1) : 0.0;
    const double e = psi1 / a1 - psi0 / a0;
    d += e * e;
  }
  d /= n;
  const double v = sigma * sigma * (a0 / ((sigma / n) * b)) * d;
  if (v == 0.0) {
    out.t = std::bit_cast<double>(kSpecialMissingI);
    out.p = 0.0;
    out.significant = 1;
    return out;
  }
  out.t = 2.0 * n * (s1 - sigma) / v;
  out.p = zchisqtail(out.t, ctx->parmRank);
  out.significant = q < out.t ? 1 : 0;
  return out;
}

int32_t zbiastest(ProcCtx* ctx, const double* r0, const double* r1, double sigma) {
  int32_t df = ctx->parmRank;
  const double q = criticalValue(ctx, df);
  const double s1 = zmmscale(ctx, r1);
  MmBiasResult r = zbiasstat(ctx, r0, ctx->nObsUsed, sigma, s1, q);
  if (ctx->printOn) table(ctx, &r, &df);
  return r.significant;
}
