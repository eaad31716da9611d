// Kind 9: the summary of a linear hypothesis L b = 0 over the swept
// crossproducts: S = L A11 L', its sweep, the estimates B = L b and the
// quadratic form B' S^- B.
#include <cmath>
#include <cstring>

#include "data/xprod/xpx.h"
#include "host/matrix.h"
#include "numeric/packed_forms.h"
#include "numeric/packed_size.h"
#include "numeric/vector_kernels.h"

namespace {

// Builds a hypothesis summary from the cached swept matrix and its response rows. S is formed and,
// if wanted, copied before the sweep turns it into its generalized inverse; the estimates then
// combine with that inverse in the second quadratic form. The letters v, e, d and s choose which
// parts are filled in. The result is not cached here, so each successful call makes new blocks.
constexpr double kRelTol = 1.110223024625157e-09;
constexpr double kMaxTol = 0.0001;

inline int64_t at(int32_t i, int32_t j) {
  return i >= j ? zpacksize(i) + j : zpacksize(j) + i;
}
bool has(const char* letters, char x) { return letters != nullptr && std::strchr(letters, x) != nullptr; }

// Sweeps every pivot of the packed m x m S; an unswept pivot's row and column
// become 0. The number swept.
int32_t sweepAll(DesignCtx* c, double* S, int32_t m) {
  auto* status = static_cast<char*>(zxpxalloc(c, m, false));
  auto* work = static_cast<double*>(zxpxalloc(c, 8 * static_cast<int64_t>(m), false));
  std::memset(status, '0', static_cast<size_t>(m));
  int32_t swept = 0;
  for (int32_t i = 0; i < m; ++i) {
    const double tol = std::fmin(S[at(i, i)] * kRelTol, kMaxTol);
    hostSweepPivot(S, i, m, status, work, tol);
    if (status[i] == '1') {
      ++swept;
      continue;
    }
    // Symmetric indexing clears row and column together, so a redundant hypothesis row adds
    // nothing to the quadratic form.
    for (int32_t j = 0; j < m; ++j) S[at(i, j)] = 0.0;
  }
  zxpxfree(c, work);
  zxpxfree(c, status);
  return swept;
}

}  // namespace

XpxSubfit* zxpxsubfit(DesignCtx* c, const XpxHypothesis* h, int32_t y, const char* letters) {
  auto* a = static_cast<double*>(zxpxcache(c, kXpxSwept, 0, nullptr, nullptr));
  auto* resp = static_cast<double*>(zxpxcache(c, kXpxSweptResp, 0, nullptr, nullptr));
  if (a == nullptr || resp == nullptr || h == nullptr || h->m < 1) return nullptr;
  const int32_t m = h->m, p = c->model->colCount, pp = zxpxcols(c);
  // A y of 0 or more selects one response; a negative y takes them all.
  const int32_t ny = y >= 0 ? 1 : c->xpx.respCount;
  auto* out = static_cast<XpxSubfit*>(zxpxalloc(c, sizeof(XpxSubfit), true));

  auto* S = static_cast<double*>(zxpxalloc(c, 8 * zpacksize(m), true));
  // Sized for both quadratic forms, the first over order p and the second over order m.
  auto* work = static_cast<double*>(zxpxalloc(c, 8 * static_cast<int64_t>(p > m ? p : m) + 8, false));
  zpqform(a, p, h->L, m, S, work, 0);
  if (has(letters, 'v')) {
    out->V = zxpxcopy(c, S, zpacksize(m));
    out->count = ny * m;
  }
  if (has(letters, 'e')) out->count = ny * m;
  const int32_t swept = sweepAll(c, S, m);

  auto* B = static_cast<double*>(zxpxalloc(c, 8 * static_cast<int64_t>(ny) * m, false));
  for (int32_t j = 0; j < ny; ++j) {
    const double* block = resp + static_cast<int64_t>(y >= 0 ? y : j) * pp;
    // B holds m estimates per response: with m = 3, response 1 and row 2, counted from 0, are at
    // index 5.
    for (int32_t r = 0; r < m; ++r) B[j * m + r] = zddot(h->L + static_cast<int64_t>(r) * pp, block, pp);
  }
  if (has(letters, 'd')) out->d = swept;
  if (has(letters, 's')) {
    // With one row and one response, an S of 2 before the sweep and an estimate of 6 give 6 * 6 /
    // 2 = 18.
    out->S = static_cast<double*>(zxpxalloc(c, 8 * zpacksize(ny), true));
    zpqform(S, m, B, ny, out->S, work, 0);
  }
  if (has(letters, 'e')) {
    out->count = m;
    out->E = zxpxcopy(c, B, static_cast<int64_t>(ny) * m);
  }
  zxpxfree(c, work);
  return out;
}
