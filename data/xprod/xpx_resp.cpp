// Response parts of the crossproducts: the swept response rows (kind 2), the
// residual and raw response blocks (kinds 6, 7) and their difference (kind 8).
#include <cstring>

#include "data/xprod/xpx.h"

#include "numeric/packed_size.h"

namespace {

// Cuts response blocks out of packed lower triangles, in which row i starts at zpacksize(i) and
// the responses follow the design columns. The results are fresh copies, so they outlive the
// matrix they came from; zxpxexplained caches its own result, while the other routines leave that
// to the caller. Indexing here needs i >= j.
inline int64_t at(int32_t i, int32_t j) { return zpacksize(i) + j; }

// The ny x ny response block of a packed q x q matrix, packed.
double* responseBlock(DesignCtx* c, const double* a) {
  const int32_t pp = zxpxcols(c), ny = c->xpx.respCount;
  auto* out = static_cast<double*>(zxpxalloc(c, 8 * zpacksize(ny), false));
  // With 3 design columns, element (1, 0) of the block comes from (4, 3), packed offset 10 + 3 =
  // 13.
  for (int32_t i = 0; i < ny; ++i)
    for (int32_t j = 0; j <= i; ++j) out[at(i, j)] = a[at(pp + i, pp + j)];
  return out;
}

}  // namespace

double* zxpy(DesignCtx* c) {
  auto* a = static_cast<double*>(zxpxcache(c, kXpxSwept, 0, nullptr, nullptr));
  if (a == nullptr) return nullptr;
  const int32_t pp = zxpxcols(c), ny = c->xpx.respCount;
  auto* out = static_cast<double*>(zxpxalloc(c, 8 * static_cast<int64_t>(pp) * ny, false));
  for (int32_t j = 0; j < ny; ++j)
    std::memcpy(out + static_cast<int64_t>(j) * pp, a + at(pp + j, 0), 8 * static_cast<size_t>(pp));
  return out;
}

double* zypycss(DesignCtx* c) {
  auto* a = static_cast<double*>(zxpxcache(c, kXpxSwept, 0, nullptr, nullptr));
  return a != nullptr ? responseBlock(c, a) : nullptr;
}

double* zypyuss(DesignCtx* c) {
  auto* a = static_cast<double*>(zxpxcache(c, kXpxRaw, 0, nullptr, nullptr));
  return a != nullptr ? responseBlock(c, a) : nullptr;
}

double* zxpxexplained(DesignCtx* c) {
  if (XpxCache* n = zxpxfind(c, kXpxExplResp)) return static_cast<double*>(n->matrix);
  // Raw comes first: making the residual block may sweep the cached raw matrix in place, and
  // asking for the raw block afterwards would cost another pass over the records.
  auto* raw = static_cast<double*>(zxpxcache(c, kXpxRawResp, 0, nullptr, nullptr));
  auto* resid = static_cast<double*>(zxpxcache(c, kXpxResidResp, 0, nullptr, nullptr));
  if (raw == nullptr || resid == nullptr) return nullptr;
  const int64_t n = zpacksize(c->xpx.respCount);
  auto* out = static_cast<double*>(zxpxalloc(c, 8 * n, false));
  for (int64_t k = 0; k < n; ++k) out[k] = raw[k] - resid[k];
  zxpxput(c, kXpxExplResp, out);
  return out;
}
