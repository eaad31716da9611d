// Residuals of a candidate and the move of its intercept to the exact
// univariate LTS location of its residuals.
#include "frame/proc_ctx.h"
#include "lts/lts_fit.h"
#include "lts/toolkit.h"

namespace {
// Without IADJUST=ALL the adjustment stops at groups this large.
constexpr int32_t kAdjustBelow = 10000;
}  // namespace

void zltsresid(const LtsWork* w, const double* X, int32_t nw, const double* b, double* r) {
  const int32_t p = w->p;
  for (int32_t i = 0; i < nw; ++i) {
    const double* x = X + static_cast<int64_t>(i) * (p + 1);
    double fit = 0;
    for (int32_t j = 0; j < p; ++j) fit += b[j] * x[j];
    r[i] = x[p] - fit;
  }
}

void zltsiadjust(ProcCtx* ctx, LtsWork* w, double* b, double* r, int32_t nw, int32_t hw) {
  const LtsBlock* o = w->block;
  if (ctx->noInt) return;
  if (!o->iadjustAll && (o->iadjustNone || w->n >= kAdjustBelow)) return;
  zdcopy(nw, r, 1, w->sorted, 1);
  zshelld(1, nw, w->sorted);
  double scale = 0;
  int32_t start = 0;
  zltsuniv(w->block, w->factor, w->sorted, w->loc, &scale, hw, nw, &start, &ctx->winTeam);
  const double loc = w->loc[0];
  b[0] = b[0] + loc;
  for (int32_t i = 0; i < nw; ++i) r[i] = r[i] - loc;
}
