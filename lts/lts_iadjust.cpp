// Residuals of a candidate and the move of its intercept to the exact
// univariate LTS location of its residuals: over every window, or, for large
// working sets late in a search within subgroups, only near the window of
// the residuals nearest 0.
#include <cmath>

#include "frame/proc_ctx.h"
#include "lts/lts_fit.h"
#include "lts/toolkit.h"

namespace {

// Without IADJUST=ALL the adjustment stops at groups this large.
constexpr int32_t kAdjustBelow = 10000;
// Window starts of the first local range, before and after j0.
constexpr int32_t kBefore = 101, kAfter = 99;
constexpr int32_t kStep = 100;

// LTS location of the windows of hw sorted values starting at first .. first
// + windows - 1; *start is relative to first.
double windowsFrom(ProcCtx* ctx, LtsWork* w, int32_t first, int32_t windows, int32_t hw, int32_t* start) {
  const int32_t count = hw + windows - 1;
  zdcopy(count, w->sorted + first, 1, w->window, 1);
  double scale = 0;
  zltsuniv(w->block, w->factor, w->window, w->loc, &scale, hw, count, start, &ctx->winTeam);
  return w->loc[0];
}

double exactLocation(ProcCtx* ctx, LtsWork* w, int32_t nw, int32_t hw) {
  double scale = 0;
  int32_t start = 0;
  zltsuniv(w->block, w->factor, w->sorted, w->loc, &scale, hw, nw, &start, &ctx->winTeam);
  return w->loc[0];
}

// The h values nearest 0 form a run of the sorted values; j0 is its start.
// The search begins with the 201 windows from j0 - 101 and moves 100
// positions at a time toward the side where the minimum keeps falling on the
// edge, never turning back.
double localLocation(ProcCtx* ctx, LtsWork* w, int32_t nw, int32_t hw) {
  for (int32_t j = 0; j < nw; ++j) w->absSorted[j] = std::fabs(w->sorted[j]);
  zselect(hw, nw, w->absSorted, w->order);
  for (int32_t i = 0; i < hw; ++i) w->gathered[i] = w->sorted[w->order[i]];
  zselect(1, hw, w->gathered, w->order2);
  const int32_t j0 = w->order[w->order2[0]];
  if (j0 <= kBefore - 1 || j0 + hw + kAfter > nw) return exactLocation(ctx, w, nw, hw);

  int32_t start = 0;
  double loc = windowsFrom(ctx, w, j0 - kBefore, kBefore + kAfter + 1, hw, &start);
  if (start == 0) {
    for (int32_t first = j0 - kBefore - kStep; first >= 0; first -= kStep) {
      loc = windowsFrom(ctx, w, first, kStep + 1, hw, &start);
      if (start != 0) break;
    }
  } else if (start == kBefore + kAfter) {
    for (int32_t first = j0 + kAfter; first + kStep + hw <= nw; first += kStep) {
      loc = windowsFrom(ctx, w, first, kStep + 1, hw, &start);
      if (start != kStep) break;
    }
  }
  return loc;
}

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

bool zltsiadjusts(const ProcCtx* ctx, const LtsWork* w) {
  const LtsBlock* o = w->block;
  return !ctx->noInt && (o->iadjustAll || (!o->iadjustNone && w->n < kAdjustBelow));
}

void zltsiadjust(ProcCtx* ctx, LtsWork* w, double* b, double* r, int32_t nw, int32_t hw, bool local) {
  if (!zltsiadjusts(ctx, w)) return;
  zdcopy(nw, r, 1, w->sorted, 1);
  zshelld(1, nw, w->sorted);
  const double loc = local && nw - hw > 2 * kStep ? localLocation(ctx, w, nw, hw) : exactLocation(ctx, w, nw, hw);
  b[0] = b[0] + loc;
  for (int32_t i = 0; i < nw; ++i) r[i] = r[i] - loc;
}
