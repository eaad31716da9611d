// Moments and ranges of the observation pass.
#include "frame/passes/moments.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "model/model_desc.h"
#include "numeric/fp_guard.h"

namespace {

constexpr double kTinyHalfRange = 1.491668147e-154;
// Scales of a column's sums: 1 (plain), 2^-540 for deviations whose squares
// would overflow, 2^540 for deviations whose squares would underflow (below
// 1.49e-154 the square of a deviation loses digits).
const double kScaleOf[3] = {1.0, std::ldexp(1.0, -540), std::ldexp(1.0, 540)};
constexpr double kSmallDeviation = 1.4916681462400413e-154;

double* doubles(ProcCtx* ctx, int32_t n) { return static_cast<double*>(zfitalloc(ctx, 8 * static_cast<int64_t>(n))); }

// Location and scale of the columns of effect e.
void effectColumns(ProcCtx* ctx, const EffectRec& e) {
  double* loc = ctx->colLocation;
  double* scale = ctx->colScale;
  for (int32_t j = e.firstCol; j < e.firstCol + e.colCount; ++j) {
    const double lo = loc[j], hi = scale[j];
    if (e.contCount > 0) {
      // Halves first where the plain difference or sum of finite ends would
      // overflow (elsewhere both forms round alike).
      double half = (hi - lo) / 2.0;
      if (!std::isfinite(half) && std::isfinite(lo) && std::isfinite(hi)) half = hi / 2.0 - lo / 2.0;
      // Only a column of one value is constant: a column of tiny values still
      // varies, and its half-range standardises it.
      if (half <= kTinyHalfRange && !(half > 0 && lo < hi)) {
        loc[j] = 0.0;
        scale[j] = 1.0;
      } else {
        double mid = (lo + hi) / 2.0;
        if (!std::isfinite(mid) && std::isfinite(lo) && std::isfinite(hi)) mid = lo / 2.0 + hi / 2.0;
        loc[j] = mid;
        scale[j] = half;
      }
    } else {
      loc[j] = 0.0;
      scale[j] = 1.0;
    }
    if (e.classCount > 0) loc[j] = 0.0;
  }
}

double stdDev(double v, double div, double whenNegative) { return v < 0 ? whenNegative : std::sqrt(v / div); }

// Sums of deviations from shift when a deviation would overflow or
// underflow in plain form: the sums so far change scale (exactly, by a power
// of two, but for parts below the smallest double) and go on in the scaled
// form; an overflow is reported. A value that is not finite itself makes the
// moments so, as before; in the scaled-up form a deviation too large for it
// ends that form. Out of line: the plain path of addValue is the common case
// and stays small enough to inline into the per-record loop.
[[gnu::noinline]] void addScaled(double shift, double& sumD, double& sumD2, uint8_t& mode, double x) {
  const double d = x - shift;
  const auto rescale = [&](uint8_t to) {
    const double r = kScaleOf[to] / kScaleOf[mode];
    sumD *= r;
    sumD2 = sumD2 * r * r;  // r * r alone would overflow or underflow
    mode = to;
  };
  if (!std::isfinite(x) || !std::isfinite(sumD) || !std::isfinite(sumD2)) {
    sumD += d;
    sumD2 += d * d;
    return;
  }
  const bool huge = !std::isfinite(d) || !std::isfinite(d * d) || !std::isfinite(sumD2 + d * d);
  if (mode == 0) {
    if (huge) {
      zfpreport(kFpOverflow);
      rescale(1);
    } else {
      rescale(2);  // a small deviation
    }
  } else if (mode == 2) {
    const double f = kScaleOf[2];
    const double ds = x * f - shift * f;
    if (!std::isfinite(ds) || !std::isfinite(sumD2 + ds * ds) || std::fabs(d) >= kSmallDeviation) {
      rescale(0);  // values of ordinary size: the small parts no longer count
      if (huge) {
        zfpreport(kFpOverflow);
        rescale(1);
      } else {
        sumD += d;
        sumD2 += d * d;
        return;
      }
    }
  }
  const double f = kScaleOf[mode];
  const double ds = x * f - shift * f;
  sumD += ds;
  sumD2 += ds * ds;
}

// One value into the sums of deviations from shift: plain while the plain
// sums stay finite and exact enough, else scaled.
[[gnu::always_inline]] inline void addValue(double shift, double& sumD, double& sumD2, uint8_t& mode, double x) {
  const double d = x - shift;
  const double s1 = sumD + d, s2 = sumD2 + d * d;
  if (!mode && std::isfinite(s1) && std::isfinite(s2) && (d == 0 || std::fabs(d) >= kSmallDeviation)) {
    sumD = s1;
    sumD2 = s2;
  } else {
    addScaled(shift, sumD, sumD2, mode, x);
  }
}

// The per-column arrays of the sums; distinct, and apart from the row.
struct ColumnSums {
  const double* shift;
  double* sumD;
  double* sumD2;
  uint8_t* scaled;
  double* lo;
  double* hi;
};

// Two doubles a vector, and the lanes' comparisons.
using Pair = double __attribute__((vector_size(16)));
using PairMask = int64_t __attribute__((vector_size(16)));

// Columns 0.. of a row two at a time while both take the plain path: each
// column's sums get the same subtraction, addition and product as one at a
// time, and a pair where either column needs the scaled form goes one
// column at a time. The ranges take the same comparisons lane by lane.
// Returns where the whole pairs end.
int32_t addPairs(const ColumnSums& s, const double* __restrict x, int32_t p) {
  const double* __restrict shift = s.shift;
  double* __restrict sumD = s.sumD;
  double* __restrict sumD2 = s.sumD2;
  uint8_t* __restrict scaled = s.scaled;
  double* __restrict lo = s.lo;
  double* __restrict hi = s.hi;
  int32_t j = 0;
  for (; j + 2 <= p; j += 2) {
    Pair xj, c, a1, a2, l, h;
    std::memcpy(&xj, x + j, sizeof xj);
    std::memcpy(&c, shift + j, sizeof c);
    std::memcpy(&a1, sumD + j, sizeof a1);
    std::memcpy(&a2, sumD2 + j, sizeof a2);
    const Pair d = xj - c;
    const Pair s1 = a1 + d, s2 = a2 + d * d;
    const PairMask ok = (s1 - s1 == 0) & (s2 - s2 == 0) & ((d == 0) | (d >= kSmallDeviation) | (d <= -kSmallDeviation));
    if ((scaled[j] | scaled[j + 1]) == 0 && ok[0] && ok[1]) {
      std::memcpy(sumD + j, &s1, sizeof s1);
      std::memcpy(sumD2 + j, &s2, sizeof s2);
    } else {
      addValue(shift[j], sumD[j], sumD2[j], scaled[j], x[j]);
      addValue(shift[j + 1], sumD[j + 1], sumD2[j + 1], scaled[j + 1], x[j + 1]);
    }
    std::memcpy(&l, lo + j, sizeof l);
    std::memcpy(&h, hi + j, sizeof h);
    l = xj < l ? xj : l;
    h = xj > h ? xj : h;
    std::memcpy(lo + j, &l, sizeof l);
    std::memcpy(hi + j, &h, sizeof h);
  }
  return j;
}

// The mean and the sum of squared deviations from it, both on the scale f of
// the sums (1 for plain sums).
struct Moments {
  double mean, ss, f;
};
Moments finished(double shift, double sumD, double sumD2, uint8_t mode, double n) {
  const double f = kScaleOf[mode];
  const double s = shift * f;
  const double mean = sumD / n + s;
  const double dm = s - mean;
  return {mean, sumD2 - n * dm * dm, f};
}

}  // namespace

void zmomentsinit(ProcCtx* ctx, PassMoments* mo) {
  const int32_t p = ctx->designCtx->model->colCount;
  *mo = PassMoments{};
  mo->p = p;
  ctx->colLocation = doubles(ctx, p);
  ctx->colScale = doubles(ctx, p);
  for (int32_t j = 0; j < p; ++j) {
    ctx->colLocation[j] = std::numeric_limits<double>::max();
    ctx->colScale[j] = -std::numeric_limits<double>::max();
  }
  mo->shift = doubles(ctx, p);
  mo->sumD = doubles(ctx, p);
  mo->sumD2 = doubles(ctx, p);
  mo->scaled = static_cast<uint8_t*>(zfitalloc(ctx, p > 0 ? p : 1));
  ctx->colMean = doubles(ctx, 2 * p);
}

void zmomentsadd(ProcCtx* ctx, PassMoments* mo, const double* x, double y, double w) {
  if (!mo->started) {
    mo->started = true;
    if (!ctx->noInt) {
      mo->yShift = y;
      for (int32_t j = 0; j < mo->p; ++j) mo->shift[j] = x[j];
    }
    mo->yMin = mo->yMax = y;
  }
  const ColumnSums sums{mo->shift, mo->sumD, mo->sumD2, mo->scaled, ctx->colLocation, ctx->colScale};
  const int32_t p = mo->p;
  for (int32_t j = addPairs(sums, x, p); j < p; ++j) {
    const double xj = x[j];
    addValue(sums.shift[j], sums.sumD[j], sums.sumD2[j], sums.scaled[j], xj);
    if (xj < sums.lo[j]) sums.lo[j] = xj;
    if (xj > sums.hi[j]) sums.hi[j] = xj;
  }
  const double dy = y - mo->yShift;
  mo->sumWDy += w * dy;
  mo->sumWDy2 += w * dy * dy;
  addValue(mo->yShift, mo->sumDy, mo->sumDy2, mo->yScaled, y);
  if (y < mo->yMin) mo->yMin = y;
  if (y > mo->yMax) mo->yMax = y;
}

void zmomentsfinish(ProcCtx* ctx, PassMoments* mo) {
  const ModelDesc* m = ctx->designCtx->model;
  const int32_t p = mo->p;
  const double n = ctx->nObsUsed;
  const double div = ctx->nObsUsed > 1 ? n - 1.0 : 1.0;
  if (p > 0) {
    ctx->colLocation[0] = 0.0;
    ctx->colScale[0] = 1.0;
  }
  for (int32_t e = 1; e < m->effectCount; ++e) effectColumns(ctx, m->effects[e]);

  for (int32_t e = 0; e < m->effectCount; ++e) {
    const EffectRec& r = m->effects[e];
    if (r.classCount > 0) continue;
    for (int32_t j = r.firstCol; j < r.firstCol + r.colCount; ++j) {
      const Moments c = finished(mo->shift[j], mo->sumD[j], mo->sumD2[j], mo->scaled[j], n);
      ctx->colMean[j] = c.mean / c.f;
      ctx->colMean[p + j] = stdDev(c.ss, div, c.f) / c.f;
    }
  }

  const double sw = ctx->sumWeights;
  ctx->respWMean = mo->sumWDy / sw + mo->yShift;
  double v = mo->sumWDy2 - sw * (mo->yShift - ctx->respWMean) * (mo->yShift - ctx->respWMean);
  ctx->respWStdDev = v > 0 ? std::sqrt(v / div) : 0.0;
  const Moments y = finished(mo->yShift, mo->sumDy, mo->sumDy2, mo->yScaled, n);
  ctx->respMean = y.mean / y.f;
  ctx->respStdDev = y.ss > 0 ? std::sqrt(y.ss / div) / y.f : 0.0;
}
