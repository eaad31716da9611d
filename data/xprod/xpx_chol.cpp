// Kinds 4 and 5: the Cholesky root of the raw crossproducts, and the root with
// its leading design block inverted.
#include <cmath>

#include "data/xprod/xpx.h"
#include "numeric/packed_forms.h"
#include "numeric/packed_size.h"

namespace {

constexpr double kRelTol = 1.110223024625157e-09;

inline double& el(double* L, int32_t i, int32_t j) { return L[zpacksize(i) + j]; }

}  // namespace

double* zxpxinv(DesignCtx* c) {
  auto* raw = static_cast<double*>(zxpxcache(c, kXpxRaw, 0, nullptr, nullptr));
  if (raw == nullptr) return nullptr;
  const int32_t q = zxpxcols(c) + c->xpx.respCount;
  zxpxsizecheck(q);
  double* L = zxpxcopy(c, raw, zpacksize(q));
  for (int32_t i = 0; i < q; ++i) zpcholrow(i, L, el(raw, i, i) * kRelTol);
  return L;
}

// Column by column: a pivot above the tolerance is swept out of the triangle
// (its row scaled by -1/d, its column by 1/d, the block left of it and below it
// updated), a pivot at or below it zeroes its column below the diagonal.
int32_t zxpxcorr(double* L, int32_t n, double* work, double tolerance) {
  for (int32_t i = 0; i < n; ++i) {
    const double d = el(L, i, i);
    if (!(std::fabs(d) > tolerance)) {
      for (int32_t k = i + 1; k < n; ++k) el(L, k, i) = 0.0;
      continue;
    }
    double* row = work;            // row i, columns 0 .. i
    double* col = work + i + 1;    // column i, rows i+1 .. n-1
    for (int32_t j = 0; j <= i; ++j) row[j] = el(L, i, j);
    for (int32_t k = i + 1; k < n; ++k) col[k - i - 1] = el(L, k, i);
    for (int32_t k = i + 1; k < n; ++k)
      for (int32_t j = 0; j < i; ++j) el(L, k, j) -= col[k - i - 1] * row[j] / d;
    for (int32_t j = 0; j < i; ++j) el(L, i, j) = -row[j] / d;
    el(L, i, i) = 1.0 / d;
    for (int32_t k = i + 1; k < n; ++k) el(L, k, i) = col[k - i - 1] / d;
  }
  return 0;
}

double* zxpxcholinv(DesignCtx* c) {
  if (XpxCache* n = zxpxfind(c, kXpxCholInv)) return static_cast<double*>(n->matrix);
  auto* root = static_cast<double*>(zxpxcache(c, kXpxChol, 0, nullptr, nullptr));
  if (root == nullptr) return nullptr;
  const int32_t pp = zxpxcols(c), q = pp + c->xpx.respCount;
  double* L = zxpxcopy(c, root, zpacksize(q));
  auto* work = static_cast<double*>(zxpxalloc(c, 8 * static_cast<int64_t>(pp > 0 ? pp : 1), false));
  zxpxcorr(L, pp, work, kRelTol);
  zxpxfree(c, work);
  zxpxput(c, kXpxCholInv, L);
  return L;
}
