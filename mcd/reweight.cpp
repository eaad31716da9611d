// The raw MCD made consistent and reweighted: the observations it does not
// flag give the final centre and scatter, which go back from the sphered
// coordinates to the units of the data; the sweep of that scatter finds the
// regressors that depend on earlier ones.
#include <cmath>
#include <cstring>

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "host/matrix.h"
#include "lts/toolkit.h"
#include "mcd/kernels.h"
#include "mcd/mcd_run.h"
#include "mcd/row_passes.h"
#include "mcd/search.h"
#include "numeric/distributions.h"
#include "numeric/packed_products.h"
#include "numeric/packed_size.h"

namespace {

constexpr double kTolFloor = 0.0625;


// Marks the retained observations; false when the singular branch's
// decomposition fails.
bool retain(McdRun* run, const McdRaw& raw, double c, uint8_t* keep) {
  McdBlock* b = run->b;
  const int32_t n = run->n, p = run->p, q = static_cast<int32_t>(zpacksize(p));
  const double bound = b->mcdCutoff * b->mcdCutoff;
  double* A = b->robustScatter;  // free until step 4 fills it
  zdcopy(q, raw.S, 1, A, 1);
  double det = 0.0;
  if (zsyminvdet(b, A, &det) >= 0) {
    zdscal(q, 1.0 / c, A);
    struct Arg {
      const double *X, *t, *A;
      int32_t p;
      double bound;
      uint8_t* keep;
    } a{b->data, raw.t, A, p, bound, keep};
    zmcdrows(zmcdrowteam(run, n), n, [](void* v, int32_t begin, int32_t end) {
      const Arg* a = static_cast<const Arg*>(v);
      for (int32_t i = begin; i < end; ++i)
        a->keep[i] = zmahalpk(a->p, a->X + static_cast<int64_t>(i) * a->p, a->t, a->A) <= a->bound;
    }, &a);
    return true;
  }
  zdscal(q, c, raw.S);
  double dropped = 0.0;
  if (zmcddet(b, raw.S, &det, &dropped) != 0) return false;
  zdcopy(p, raw.t, 1, b->center, 1);
  zmcdeigdistteam(zmcdrowteam(run, n), b, n, b->data);
  const double* inside = b->mcdDistances + n;
  for (int32_t i = 0; i < n; ++i) keep[i] = inside[i] <= bound && b->orthD2[i] == 0.0;
  return true;
}

// Final centre (robust estimate block) and scatter (robustScatter) on the
// divided scale, from t_w and S_w without their dropped directions.
void backToColumns(McdRun* run, const double* Sw, double dw, double* work) {
  McdBlock* b = run->b;
  const int32_t p = run->p, q = static_cast<int32_t>(zpacksize(p));
  double* Sc = work;
  zdcopy(q, Sw, 1, Sc, 1);
  const double* mu = b->eigenvalueWork;
  const double* U = b->eigenMatrixWork + p;
  for (int32_t j = p - static_cast<int32_t>(dw); j < p; ++j)
    for (int32_t a = 0; a < p; ++a)
      for (int32_t c = 0; c <= a; ++c) Sc[zpacksize(a) + c] -= mu[j] * U[j * p + a] * U[j * p + c];
  const double* r = b->eigenvalues;  // roots of the classical eigenvalues
  const double* V = b->components;
  double* centre = b->robustEstimate;
  for (int32_t i = 0; i < p; ++i) {
    double s = b->classicalMeans[i];
    for (int32_t j = 0; j < p; ++j) s += b->center[j] * r[j] * V[j * p + i];
    centre[i] = s;
  }
  for (int32_t a = 0; a < p; ++a)
    for (int32_t c = 0; c <= a; ++c) Sc[zpacksize(a) + c] *= r[a] * r[c];
  zpktriple(V, Sc, b->robustScatter, p, p, work + q, 0);
}

// Sweeps a copy of the final scatter; a pivot too small for its tolerance
// marks its regressor '0' and gives its dependence row.
void dependencies(McdRun* run, double dw, double* A, double* work) {
  ProcCtx* ctx = run->ctx;
  McdBlock* b = run->b;
  const int32_t p = run->p;
  const double* centre = b->robustEstimate;
  zdcopy(static_cast<int32_t>(zpacksize(p)), b->robustScatter, 1, A, 1);
  std::memset(run->marks, '0', static_cast<size_t>(p));
  b->depMismatch = 0;
  int32_t dependent = 0;
  for (int32_t i = 0; i < p; ++i) {
    const double aii = A[zpacksize(i) + i];
    hostSweepPivot(A, i, p, run->marks, work, std::fmax(aii, kTolFloor) * 10000.0 * ctx->singular);
    if (run->marks[i] != '0') continue;
    ++dependent;
    if (!ctx->depRows) continue;
    const int32_t J = b->columns[i];
    double* row = ctx->depRows + zpacksize(J);
    zdset(0.0, row, J);
    double constant = centre[i];
    for (int32_t l = 0; l < i; ++l) {
      const double a = A[zpacksize(i) + l];
      if (run->marks[l] != '0') row[b->columns[l]] = a;
      constant -= a * centre[l];
    }
    row[0] = constant;
  }
  if (dependent != static_cast<int32_t>(dw)) b->depMismatch = 1;
}

// The dependence rows just made and the final centre and scatter to the
// units of the data.
void toDataUnits(McdRun* run) {
  ProcCtx* ctx = run->ctx;
  McdBlock* b = run->b;
  const int32_t p = run->p;
  const double* s = ctx->colScale;
  for (int32_t i = 0; i < p && ctx->depRows; ++i) {
    if (run->marks[i] != '0') continue;
    const int32_t J = b->columns[i];
    double* row = ctx->depRows + zpacksize(J);
    for (int32_t l = 0; l < J; ++l) row[l] *= s[J] / (l == 0 ? 1.0 : s[l]);
  }
  for (int32_t i = 0; i < p; ++i) {
    const double si = s[b->columns[i]];
    b->robustEstimate[i] *= si;
    for (int32_t l = 0; l <= i; ++l) b->robustScatter[zpacksize(i) + l] *= si * s[b->columns[l]];
  }
}

}  // namespace

int32_t zmcdreweight(McdRun* run, const McdRaw& raw, McdReweighted* rw) {
  McdBlock* b = run->b;
  const int32_t n = run->n, p = run->p, q = static_cast<int32_t>(zpacksize(p));
  const double d = b->droppedCount;
  if (!(p - d > 0.0)) return -3;
  double half = 0.0;
  zchisqquant(0.5, p - d, &half);
  const double c = raw.med / half;
  if (!(std::isfinite(c) && c > 0.0)) return -3;
  zmcdfinalcutoffs(run, d);
  run->bound = 0;

  auto* keep = static_cast<uint8_t*>(zmcdalloc(run, b->pool, n));
  if (!retain(run, raw, c, keep)) return -3;
  double* Sw = rw->Sw;
  zdset(0.0, run->sums, p);
  zdset(0.0, Sw, q);
  const int32_t k = zsscpmarked(p, b->data, n, keep, run->sums, Sw);
  if (k < 2) return -3;
  zsscpcov(Sw, run->sums, run->sd, k, p);
  zdcopy(p, run->sums, 1, b->center, 1);
  run->reweightCount = k;

  double det = 0.0, dw = 0.0;
  auto* work = static_cast<double*>(zmcdalloc(run, b->pool, 8.0 * (2.0 * q + p)));
  zdcopy(q, Sw, 1, work, 1);
  if (zmcddet(b, work, &det, &dw) != 0) return -3;
  backToColumns(run, Sw, dw, work);
  dependencies(run, dw, work, work + q);
  toDataUnits(run);
  return 0;
}
