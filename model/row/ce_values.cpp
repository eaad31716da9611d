// zcevalues: the current observation's values of one constructed effect,
// written into its value vector. A piece is evaluated through its group's
// head, once per design row.
#include <cmath>
#include <cstring>

#include "data/trees/key_compare.h"
#include "data/trees/sort_tree.h"
#include "model/row/design_row.h"
#include "numeric/basic.h"
#include "numeric/bspline.h"
#include "numeric/elementary.h"

namespace {

// Computes one constructed effect's design columns from the current row's class levels and
// continuous values, which must be set first. zcevalues picks the effect to evaluate, and evaluate
// clears its vector and hands over to the routine for its type. Those routines mostly write just
// the non-zero entries and rely on the clearing. A negative level index means there is no usable
// level.
constexpr double kZeroSum = 1.110223024625157e-12;

void multimember(const DesignCtx* c, ConstructedEffect* ce) {
  double sum = 0;
  for (int32_t i = 0; i < ce->classCount; ++i) {
    const int32_t L = c->curLevels[ce->classIdx[i]];
    if (L < 0) continue;
    // The i-th continuous variable is the weight of the i-th class variable; without continuous
    // variables each member counts 1.
    const double w = ce->contCount > 0 ? c->curValues[ce->contIdx[i]] : 1.0;
    // Adding, not assigning, lets two members share a level: with unit weights that column becomes
    // 2.
    ce->values[ce->memberLevelMaps[i][L]] += w;
    sum += w;
  }
  ce->weightSum = sum;
  if (!ce->weighted || sum == 0) return;
  // Weights 1 and 3 become 0.25 and 0.75. A tiny non-zero sum, as when opposite weights nearly
  // cancel, gives zeros instead of huge quotients. weightSum keeps the unscaled sum.
  const bool scale = std::fabs(sum) > kZeroSum;
  const double r = scale ? 1 / sum : 0;
  for (int32_t k = 0; k < ce->valueCount; ++k) ce->values[k] = scale ? ce->values[k] * r : 0;
}

void collection(const DesignCtx* c, ConstructedEffect* ce) {
  int32_t col = 0;
  for (int32_t j = 0; j < ce->contCount; ++j) ce->values[col++] = c->curValues[ce->contIdx[j]];
  for (int32_t q = 0; q < ce->classCount; ++q) {
    const VarRec& v = c->model->classVars[ce->classIdx[q]];
    const int32_t L = c->curLevels[ce->classIdx[q]];
    // Without a usable level the variable's block stays zero, but col still moves past it so that
    // later blocks keep their place.
    if (L >= 0 && L < v.levelCount) ce->values[col + L] = 1;
    col += v.levelCount;
  }
}

// (x - t)^p when x lies above t, else 0; the power drops by one for each
// exact repetition of a knot.
double truncatedPower(double x, double t, int32_t p) {
  // Written as a negated test so that a NaN gives 0 too, as does x exactly on the knot.
  if (!(x - t > 0)) return 0;
  int32_t rc = 0;
  return zpowrc(x - t, p, &rc);
}

void tpf(const SplineDetails* s, double x, const double* t, int32_t K, double* out) {
  int32_t col = 0;
  const int32_t d = s->degree;
  // powers chooses the leading columns: 2 gives the constant and x to x^d, 1 gives the powers
  // alone, 0 gives neither.
  if (s->powers == 2) out[col++] = 1;
  if (s->powers >= 1) {
    double p = 1;
    for (int32_t k = 1; k <= d; ++k) out[col++] = p *= x;
  }
  int32_t p = d;
  for (int32_t k = 0; k < K; ++k) {
    // Equal knots must be adjacent. For degree 3, knots 2, 2, 5 get powers 3, 2, 3, so a repeated
    // knot does not produce the same column twice; the power stops at 0.
    p = k > 0 && t[k] == t[k - 1] ? (p > 0 ? p - 1 : 0) : d;
    out[col++] = truncatedPower(x, t[k], p);
  }
}

void naturalCubic(const SplineDetails* s, double x, const double* t, int32_t K, double* out) {
  int32_t col = 0;
  if (s->powers == 2) out[col++] = 1;
  if (s->powers >= 1) out[col++] = x;
  // With fewer than three knots there are no knot columns, and the knots are not read.
  if (K < 3) return;
  auto cube = [](double u) { return u > 0 ? u * u * u : 0.0; };
  const double A = cube(x - t[K - 1]);
  // A and D are shared by the K - 2 knot columns. For distinct knots, subtracting them cancels the
  // cubic and quadratic terms, leaving each column linear beyond the last knot. The last two knots
  // must differ, as their distance is a divisor.
  const double D = (cube(x - t[K - 2]) - A) / (t[K - 1] - t[K - 2]);
  int32_t p = 3;
  for (int32_t k = 0; k <= K - 3; ++k) {
    p = k > 0 && t[k] == t[k - 1] ? (p > 0 ? p - 1 : 0) : 3;
    out[col++] = (truncatedPower(x, t[k], p) - A) / (t[K - 1] - t[k]) - D;
  }
}

void bspline(SplineDetails* s, double x, const double* t, int32_t K, double* out) {
  const int32_t d = s->degree;
  int32_t l = d;
  double* basis = s->basisWork;
  double* work = s->knotWork;
  // Bad arguments leave this variable's columns at zero.
  if (zbspbasis(x, d, K, &l, t, basis, work, work != nullptr ? work + d : nullptr) == kBspBadArgs) return;
  for (int32_t i = 0; i <= d; ++i) {
    // At most d + 1 basis functions are non-zero at x, and they end at column l. Degree 3 with l =
    // 5 fills columns 2 to 5.
    const int32_t col = l - d + i;
    if (col >= 0 && col < s->nBasis) out[col] = basis[i];
  }
}

void spline(const DesignCtx* c, ConstructedEffect* ce) {
  SplineDetails* s = ce->spline;
  for (int32_t j = 0; j < ce->contCount; ++j) {
    const double x = c->curValues[ce->contIdx[j]];
    const double* t = s->knots != nullptr ? s->knots[j] : nullptr;
    const int32_t K = s->knotCounts != nullptr ? s->knotCounts[j] : 0;
    // Each variable has its own block of nBasis columns, in the order zcelevlabels uses for the
    // labels.
    double* out = ce->values + static_cast<int64_t>(j) * s->nBasis;
    if (s->basis == kBasisBspline)
      bspline(s, x, t, K, out);
    else if (s->naturalCubic)
      naturalCubic(s, x, t, K, out);
    else
      tpf(s, x, t, K, out);
  }
}

void polynomial(const DesignCtx* c, ConstructedEffect* ce) {
  const PolyDetails* d = ce->poly;
  const int32_t n = d->nVars;
  // Products need the standardized factors. Without standardizing, the first n entries of the
  // value vector serve, since the products are written after them.
  double* z = d->standardize != 0 ? d->stdValues : ce->values;
  for (int32_t j = 0; j < n; ++j) {
    double x = c->curValues[ce->contIdx[j]];
    // Bit 1 centers and bit 2 scales; centering comes first, so the scale divides the deviation.
    if (d->standardize & 1) x -= d->centers[j];
    if (d->standardize & 2) x /= d->scales[j];
    z[j] = x;
    ce->values[j] = x;
  }
  double* v = ce->values;
  int32_t out = d->termStart[1];
  const int32_t* start = d->termParent;
  for (int32_t g = 1; g < d->degreeCount; ++g) {
    const int32_t end = d->termStart[g];
    for (int32_t j = 0; j < n; ++j) {
      const double zj = z[j];
      // Each degree is built from the one before, and the parent starts keep a product from
      // appearing twice. For x and y with starts 0 and 1 and termStart[1] = 2, this writes x*x,
      // y*x, then y*y.
      for (int32_t m = *start++; m < end; ++m) v[out++] = v[m] * zj;
    }
  }
}

// The lagged column: -1 without one, -2 before the first period that has a
// predecessor.
int32_t lagColumn(const DesignCtx* c, LagDetails* L) {
  LagTable* t = L->builtin;
  // The alternative table applies when the switch variable is 0; a missing switch value gives no
  // lag.
  if (L->alternative != nullptr) {
    const double x = c->curValues[L->switchIdx];
    if (zismiss(x)) return -1;
    if (x == 0) t = L->alternative;
  }
  if (t == nullptr) return -1;
  int32_t subject;
  if (t->groupTree != nullptr) {
    for (int32_t i = 0; i < L->groupCount; ++i) {
      // One missing group level is enough to leave the subject unknown.
      const int32_t lvl = c->curLevels[L->groupIdx[i]];
      if (lvl < 0) return -1;
      L->keyNode->key[i] = lvl;
    }
    SortTreeNode* root = t->groupTree;
    auto* node = reinterpret_cast<LagGroupNode*>(
        ztrefind(&root, L->keyNode, 4 * L->groupCount, kLagKeyOffset, &zcmpintkey));
    subject = node != nullptr ? node->group : -1;
  } else {
    // Without a tree, the first group variable's level is itself the subject number.
    subject = L->groupCount > 0 ? c->curLevels[L->groupIdx[0]] : -1;
  }
  const int32_t p = c->curLevels[L->timeIdx];
  if (subject < 0 || p < 0) return -1;
  if (p < L->firstTime) return -2;
  if (t->levels == nullptr) return -1;
  // Entries are stored from 1, with 0 for no lag, hence the - 1. With firstTime 1 and stride 4,
  // subject 2 in period 3 reads entry 2 + 8 = 10.
  return t->levels[(p - L->firstTime) + static_cast<int64_t>(subject) * L->stride] - 1;
}

void lag(const DesignCtx* c, ConstructedEffect* ce) {
  LagDetails* L = ce->lag;
  // A preset curLag replaces the lookup for one evaluation and is reset to -1 at the end.
  const int32_t col = L->curLag != -1 ? L->curLag : lagColumn(c, L);
  const int32_t p = c->curLevels[L->timeIdx];
  // Before the first period with a predecessor the columns stay zero; from then on, a lag that
  // cannot be found makes the whole row missing.
  if (p >= L->firstTime && col != -2) {
    if (col >= 0 && col < ce->valueCount)
      ce->values[col] = 1;
    else
      for (int32_t k = 0; k < ce->valueCount; ++k) ce->values[k] = zmissing();
  }
  L->curLag = -1;
}

void evaluate(const DesignCtx* c, ConstructedEffect* ce) {
  if (ce->values == nullptr) return;
  // A polynomial computes all its monomials in this vector, so that count is cleared instead of
  // valueCount.
  const int32_t count = ce->type == kCePolynomial ? ce->poly->monomialCount : ce->valueCount;
  if (count > 0) std::memset(ce->values, 0, 8 * static_cast<size_t>(count));
  switch (ce->type) {
    case kCeMultimember: multimember(c, ce); break;
    case kCeCollection: collection(c, ce); break;
    case kCeSpline: spline(c, ce); break;
    case kCePolynomial: polynomial(c, ce); break;
    case kCeLag: lag(c, ce); break;
    default: break;
  }
}

}  // namespace

void zcevalues(DesignCtx* c, ConstructedEffect* ce) {
  if (!ce->isPiece) {
    evaluate(c, ce);
    return;
  }
  ConstructedEffect* head = &c->model->ces[ce->primary];
  // Pieces of one group share the head's result. The flag must be cleared before each new row, or
  // the head keeps the previous row's values.
  if (head->evaluated) return;
  evaluate(c, head);
  head->evaluated = 1;
}
