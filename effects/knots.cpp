// Knots of spline group heads: interior knots by the knot method, boundary
// knots of the B-spline basis just outside the data range, and the number of
// basis columns per variable.
#include <cmath>
#include <cstring>

#include "data/setup/setup_steps.h"
#include "effects/ce_pass.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "numeric/basic.h"
#include "numeric/constants.h"

namespace {

constexpr double kStep = kRoundoff1000;
// The condition s^(2d) >= smallest normal double is tested in logarithms, as ln s >= kLnMinNormal
// / (2d), so the power itself, which could underflow, is not formed.
constexpr double kLnMinNormal = -708.3964185322641;
constexpr double kLnStep = -29.829045290694964;
constexpr int32_t kListOutside = 112;

double* doubles(DesignCtx* c, int64_t n) {
  return n > 0 ? static_cast<double*>(zdesignalloc(c, 8 * n, false)) : nullptr;
}

// Multiscale knots double in number with each scale, so scale 3 gives 1 << 3 = 8 knots. Without a
// scale the count falls back to nKnots.
int32_t interiorCount(const SplineDetails* s) {
  return s->knotMethod == kKnotMultiscale && s->scaleOfPiece != nullptr ? 1 << *s->scaleOfPiece : s->nKnots;
}

// The margin step: larger from degree 12 on, so that s^(2d) stays a normal
// double; then ten-fold while it does not move the end of the range.
double marginStep(int32_t d) {
  double s = kStep;
  // At d = 12 the bound is -708.396 / 24 = -29.52, above kLnStep, and the step grows; at d = 11 it
  // is -32.2 and the step stays. The d != 0 test keeps the division defined.
  if (d != 0 && kLnMinNormal / (2.0 * d) > kLnStep)
    while (std::log(s) < kLnMinNormal / (2.0 * d)) s *= 100;
  return s;
}
// The result must differ from lo as a double. Near 1e6 neighbouring doubles are about 1.2e-10
// apart, so a much smaller step would round away and is enlarged first.
double below(double lo, int32_t d) {
  double s = marginStep(d);
  while (lo - s == lo) s *= 10;
  return lo - s;
}
double above(double hi, int32_t d) {
  double s = marginStep(d);
  while (hi + s == hi) s *= 10;
  return hi + s;
}

HostMsgArg varName(const VarRec& v) { return msgText(v.info->name, v.info->nameLength); }

bool listOutside(ModelDesc* m, const VarRec& v, int32_t number) {
  hostMsgIssue(174, number, {varName(v)});
  zmodelseverity(m, kListOutside);
  return true;
}

}  // namespace

double zpctlknot(HostStore* S, double N, bool withFreq, int32_t k, int32_t n, PctlReader* r) {
  // Without frequencies, N = 10 and n = 3 give p = 2.5 for k = 1, hence the third value, and p = 5
  // for k = 2, hence the mean of the fifth and sixth. The kStep tolerance keeps a product that
  // rounds to just under a whole number from losing one rank.
  const double p = (static_cast<double>(k) / (n + 1)) * N;
  const auto i = static_cast<int64_t>(std::floor(p + kStep));
  const bool exact = std::fabs(p - static_cast<double>(i)) <= kStep;
  double knot = zmissing();
  if (!withFreq) {
    const int64_t j = i - 1;
    if (j < 0) {
      double a;
      if (hostStoreSeek(S, 0) == 0 && hostStoreRead(S, &a, 8) == 0) knot = a;
      return knot;
    }
    double ab[2];
    // One 16-byte read takes two neighbouring 8-byte records, the values of rank i and i + 1. A
    // failed seek or read leaves the knot missing.
    if (hostStoreSeek(S, 8.0 * static_cast<double>(j)) == 0 && hostStoreRead(S, ab, 16) == 0)
      knot = exact ? (ab[0] + ab[1]) * 0.5 : ab[1];
    return knot;
  }
  // Records (value, frequency) read forward through the variable's knots;
  // i = 0 takes the first value (no missing knot in the vector).
  const double target = i > 0 ? static_cast<double>(i) : 1;
  // The running frequency total lives in r and is carried over from the previous knot, so knots
  // must be requested with k ascending after one rewind and one fresh reader.
  while (r->C < target) {
    double rec[2];
    if (hostStoreRead(S, rec, 16) != 0) return knot;
    r->previous = r->current;
    r->current = rec[0];
    r->lastFreq = rec[1];
    r->C += rec[1];
  }
  if (i == 0) return r->current;
  const double a = zismiss(r->previous) || r->lastFreq > 1 ? r->current : r->previous;
  return exact ? (a + r->current) * 0.5 : r->current;
}

namespace {

// The n interior knots of variable v into out; false after message 63.
bool interior(ModelDesc* m, const SplineDetails* s, const PctlStores* ps, int32_t v, double lo, double hi,
              int32_t n, double* out, double* running) {
  const VarRec& var = m->contVars[v];
  switch (s->knotMethod) {
    case kKnotList:
      // Only the two ends are compared with the range, which covers the whole list when it is in
      // ascending order.
      if (n > 0 && (s->knotList[0] < lo || s->knotList[n - 1] > hi)) {
        listOutside(m, var, msg174::kKnotsOutsideData);
        return false;
      }
      // ztpfknots passes the list itself as the target, and then there is nothing to copy.
      if (out != s->knotList) std::memcpy(out, s->knotList, 8 * static_cast<size_t>(n));
      break;
    case kKnotRangeFractions:
      for (int32_t k = 0; k < n; ++k) out[k] = lo + s->knotList[k] * (hi - lo);
      break;
    case kKnotPercentiles: {
      HostStore* S = ps->sortedStores[ps->varStore[v]];
      const bool withFreq = ps->sumFreqs != 0;
      const double N = withFreq ? ps->sumFreqs : ps->nObs;
      hostStoreRewind(S, 0);
      PctlReader r{0, zmissing(), zmissing(), 0};
      for (int32_t k = 1; k <= n; ++k) out[k - 1] = zpctlknot(S, N, withFreq, k, n, &r);
      break;
    }
    default: {
      // n knots cut the range into n + 1 equal parts: 0 to 10 with n = 4 gives h = 2 and knots 2,
      // 4, 6, 8. The last one goes back through running, which equals lo when n is 0.
      const double h = (hi - lo) / (n + 1);
      double t = lo;
      for (int32_t k = 0; k < n; ++k) out[k] = t += h;
      *running = t;
      break;
    }
  }
  return true;
}

bool equalSpacing(const SplineDetails* s) {
  return (s->knotMethod == kKnotEqual || s->knotMethod == kKnotMultiscale) && !s->dataBoundary;
}

}  // namespace

// Sets the knots of the effect without any boundary knots and derives the column count from them.
// It returns 1 once a message has been issued and 0 on success.
int32_t ztpfknots(ConstructedEffect* ce, ModelDesc* m, DesignCtx* c, const PctlStores* ps) {
  SplineDetails* s = ce->spline;
  const int32_t n = interiorCount(s), d = s->degree;
  s->totalKnots = 0;
  for (int32_t j = 0; j < ce->contCount; ++j) {
    const VarRec& v = m->contVars[ce->contIdx[j]];
    const double lo = v.centre - v.halfRange, hi = v.centre + v.halfRange;
    s->knotCounts[j] = n;
    s->totalKnots += n;
    double* t = s->knotMethod == kKnotList ? s->knotList : doubles(c, n);
    double running = lo;
    if (!interior(m, s, ps, ce->contIdx[j], lo, hi, n, t, &running)) return 1;
    s->knots[j] = n > 0 ? t : nullptr;
  }
  // With n = 5, d = 3 and powers = 1 the plain basis has 5 + 3 = 8 columns and the natural cubic
  // one 3 + 1 = 4. In both cases powers = 2 adds one more.
  int32_t columns;
  if (!s->naturalCubic)
    columns = n + (s->powers >= 1 ? d : 0) + (s->powers == 2 ? 1 : 0);
  else
    columns = (n >= 3 ? n - 2 : 0) + (s->powers >= 1 ? 1 : 0) + (s->powers == 2 ? 1 : 0);
  if (s->naturalCubic && n > 2) {
    for (int32_t j = 0; j < ce->contCount; ++j) {
      for (int32_t k = 1; k < n; ++k) {
        if (s->knots[j][k] == s->knots[j][k - 1]) {
          hostMsgIssue(174, msg174::kNaturalEqualKnots, {});
          return 1;
        }
      }
    }
  }
  s->nBasis = columns;
  s->basisWork = doubles(c, columns);
  ce->colCount = columns * ce->contCount;
  return 0;
}

int32_t zknots(ConstructedEffect* ce, ModelDesc* m, DesignCtx* c, const PctlStores* ps) {
  SplineDetails* s = ce->spline;
  // D is the number of upper boundary knots. It stays 1 at degree 0, where there are no lower
  // ones.
  const int32_t d = s->degree, D = d > 1 ? d : 1;
  s->knotWork = doubles(c, 2 * static_cast<int64_t>(d));
  s->totalKnots = 0;
  int32_t count = 0;
  for (int32_t j = 0; j < ce->contCount; ++j) {
    const VarRec& v = m->contVars[ce->contIdx[j]];
    const double lo = v.centre - v.halfRange, hi = v.centre + v.halfRange;
    if (s->knotMethod == kKnotListWithBoundary) {
      const int32_t n = s->nKnots;
      // Only interior positions are read: there may be none.
      const int32_t first = d, last = n - D - 1;
      if (first <= last && (s->knotList[first] < lo || s->knotList[last] > hi)) {
        listOutside(m, v, msg174::kInteriorKnotsOutsideData);
        return 1;
      }
      s->knotCounts[j] = count = n;
      s->totalKnots += n;
      s->knots[j] = s->knotList;
      continue;
    }
    // Each vector holds d lower boundary knots, n interior knots and D upper ones, in that order,
    // which is why interior writes at t + d.
    const int32_t n = interiorCount(s);
    const double lb = below(lo, d), ub = above(hi, d);
    count = d + D + n;
    double* t = doubles(c, count);
    double running = lo;
    if (!interior(m, s, ps, ce->contIdx[j], lo, hi, n, t + d, &running)) return 1;
    const double h = (hi - lo) / (n + 1);
    // Lower boundary: d knots ending at lb.
    if (!zismiss(s->knotMin) && s->knotMin < lb) {
      // The first knot is set apart because with d = 1 the spacing formula would divide zero by
      // zero. For d = 3, knotMin = -2 and lb close to 0 the knots are -2, about -1 and lb.
      for (int32_t i = 0; i < d; ++i) t[i] = i == 0 ? s->knotMin : s->knotMin + i * (lb - s->knotMin) / (d - 1);
    } else if (equalSpacing(s)) {
      // The interior spacing is continued downwards, and the last knot, which would fall on lo, is
      // replaced by lb to stay below the data. With lo = 0, h = 2 and d = 3 this gives -4, -2, lb.
      double u = lo - (d - 1) * h;
      for (int32_t i = 0; i < d; ++i, u += h) t[i] = u;
      if (d > 0) t[d - 1] = lb;
    } else {
      for (int32_t i = 0; i < d; ++i) t[i] = lb;
    }
    // Upper boundary: D knots starting at ub.
    double* up = t + d + n;
    if (!zismiss(s->knotMax) && s->knotMax > ub) {
      // Below degree 2 there is one upper knot, so knotMax takes its place and the division by d -
      // 1 is avoided.
      if (d >= 2)
        for (int32_t i = 0; i < d; ++i) up[i] = ub + i * (s->knotMax - ub) / (d - 1);
      else
        up[0] = s->knotMax;
    } else if (equalSpacing(s)) {
      // Starting from the last interior knot, the first step lands on hi up to rounding and is
      // replaced by ub; later steps keep the spacing. In the 0 to 10 example with d = 3 the knots
      // are ub, 12, 14.
      double u = running;
      for (int32_t i = 0; i < D; ++i) {
        u += h;
        up[i] = i == 0 ? ub : u;
      }
    } else {
      for (int32_t i = 0; i < D; ++i) up[i] = ub;
    }
    s->knotCounts[j] = count;
    s->totalKnots += count;
    s->knots[j] = t;
  }
  // Both cases amount to n + d + 1 columns: d = 3 and n = 5 give 11 knots and 9 columns. The count
  // of the last variable serves for the whole effect, since the variables share the same knot
  // count.
  s->nBasis = d != 0 ? count - d + 1 : count;
  s->basisWork = doubles(c, d + 1);
  ce->colCount = s->nBasis * ce->contCount;
  return 0;
}
