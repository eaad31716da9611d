// Kinds 1 and 12: the raw crossproducts swept on the design columns, with the
// aliasing structure of the first sweep.
#include <cmath>
#include <cstring>

#include "data/xprod/xpx.h"
#include "host/matrix.h"
#include "numeric/packed_size.h"

namespace {

// Sweeps the design pivots of the raw matrix one after another, which leaves the residual
// crossproducts in the response block. zxpxswept prepares the matrix and the cache, sweepColumns
// fixes the tolerances and runs the pivots, and zsweepmark records what each pivot showed. The
// aliasing record is filled during a sweep, so asking for it can cause one.
constexpr double kRelTol = 1.110223024625157e-09;
constexpr double kMaxTol = 0.0001;
constexpr double kAliasTol = 1e-08;

inline int64_t at(int32_t i, int32_t j) {
  return i >= j ? zpacksize(i) + j : zpacksize(j) + i;
}

XpxAliasing* newAliasing(DesignCtx* c, int32_t q) {
  auto* r = static_cast<XpxAliasing*>(zxpxalloc(c, sizeof(XpxAliasing), true));
  const int32_t p = c->model->colCount;
  // zsweepmark steps by the model's column count p, which a column map can make larger than q; the
  // larger of the two leaves room for q rows either way.
  const int64_t rows = q > p ? q : p;
  r->model = c->model;
  r->matrix = static_cast<double*>(zxpxalloc(c, 8 * rows * q, true));
  r->flags = static_cast<int32_t*>(zxpxalloc(c, 4 * static_cast<int64_t>(q), true));
  r->tolerance = kAliasTol;
  return r;
}

// Sweeps the first p' pivots of a (order q) in place.
void sweepColumns(DesignCtx* c, double* a, XpxAliasing* r) {
  const int32_t pp = zxpxcols(c), q = pp + c->xpx.respCount;
  auto* status = static_cast<char*>(zxpxalloc(c, q, false));
  auto* work = static_cast<double*>(zxpxalloc(c, 8 * static_cast<int64_t>(q), false));
  auto* tol = static_cast<double*>(zxpxalloc(c, 8 * static_cast<int64_t>(pp), false));
  for (int32_t i = 0; i < pp; ++i) {
    // Taken from the diagonals before any sweep, since sweeping changes later ones: 5000 gives
    // about 5.55e-06, while 1e6 would give 1.11e-03 and is capped at 1e-04.
    tol[i] = std::fmin(a[at(i, i)] * kRelTol, kMaxTol);
    if ((c->xpx.options & 0x02) && tol[i] < c->xpx.tolFloor) tol[i] = c->xpx.tolFloor;
  }
  std::memset(status, '0', static_cast<size_t>(q));
  for (int32_t i = 0; i < pp; ++i)
    if (zsweepmark(a, i, q, status, work, tol[i], r) == 1 && r != nullptr) r->flags[i] = 1;
  zxpxfree(c, tol);
  zxpxfree(c, work);
  zxpxfree(c, status);
}

}  // namespace

int32_t zsweepmark(double* a, int32_t i, int32_t q, char* status, double* work, double tolerance, XpxAliasing* r) {
  hostSweepPivot(a, i, q, status, work, tolerance);
  const int32_t stride = r != nullptr ? r->model->colCount : 0;
  if (status[i] == '1') {
    if (r != nullptr) r->matrix[static_cast<int64_t>(i) * stride + i] = 1.0;
    return 1;
  }
  // The unswept column's coefficients on earlier columns, where above the tolerance, are saved
  // now, because the next loop clears the row and column.
  for (int32_t j = 0; j < i; ++j)
    if (r != nullptr && std::fabs(a[at(i, j)]) > tolerance) r->matrix[static_cast<int64_t>(i) * stride + j] = a[at(i, j)];
  for (int32_t j = 0; j < q; ++j) a[at(i, j)] = 0.0;
  return 0;
}

double* zxpxswept(DesignCtx* c) {
  if (XpxCache* n = zxpxfind(c, kXpxSwept)) return static_cast<double*>(n->matrix);
  auto* raw = static_cast<double*>(zxpxcache(c, kXpxRaw, 0, nullptr, nullptr));
  if (raw == nullptr) return nullptr;
  const int32_t q = zxpxcols(c) + c->xpx.respCount;
  double* a = raw;
  // With this option the raw node is relabelled and swept in place, saving a copy; a later request
  // for kind 0 has to build it again.
  if (c->xpx.options & 0x01)
    zxpxfind(c, kXpxRaw)->kind = kXpxSwept;
  else
    zxpxput(c, kXpxSwept, a = zxpxcopy(c, raw, zpacksize(q)));
  // An existing record is left as it is, and the sweep then runs with r null.
  XpxAliasing* r = nullptr;
  if (zxpxfind(c, kXpxAliasing) == nullptr) zxpxput(c, kXpxAliasing, r = newAliasing(c, q));
  sweepColumns(c, a, r);
  return a;
}

// With kind 1 already made, the record comes from a sweep of a temporary copy.
XpxAliasing* zxpxaliasing(DesignCtx* c) {
  if (XpxCache* n = zxpxfind(c, kXpxAliasing)) return static_cast<XpxAliasing*>(n->matrix);
  if (zxpxfind(c, kXpxSwept) == nullptr) {
    if (zxpxswept(c) == nullptr) return nullptr;
    XpxCache* n = zxpxfind(c, kXpxAliasing);
    return n != nullptr ? static_cast<XpxAliasing*>(n->matrix) : nullptr;
  }
  auto* raw = static_cast<double*>(zxpxcache(c, kXpxRaw, 0, nullptr, nullptr));
  if (raw == nullptr) return nullptr;
  const int32_t q = zxpxcols(c) + c->xpx.respCount;
  // The cached raw matrix must stay unswept, so the sweep works on a copy that is thrown away.
  double* tmp = zxpxcopy(c, raw, zpacksize(q));
  XpxAliasing* r = newAliasing(c, q);
  zxpxput(c, kXpxAliasing, r);
  sweepColumns(c, tmp, r);
  zxpxfree(c, tmp);
  return r;
}
