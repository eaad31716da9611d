/*
 * Accumulates weighted rows into a packed triangle and solves it by sweeping. An iteration runs
 * zwlszero, zwlsadd for its rows, then zwlssolve; the statuses must be set by zwlsfresh
 * beforehand, as the sweep keeps their '*' marks. The vector g serves twice, first as right-hand
 * side and then as pivot tolerances, and the sweep works in place on the triangle, so the next
 * iteration has to start again from zero.
 */
#include "mest/wls_step.h"

#include <cstring>

#include "frame/proc_ctx.h"
#include "host/matrix.h"
#include "numeric/simd.h"

namespace {
constexpr double kTolFloor = 0.0625;

// Every column in the model: the same products in the same order as the
// mapped loop below, without its tests, which cost more than the products.
template <bool Refit>
void addEveryColumn(const WlsSystem& s, const double* x, double w, double r) {
  for (int32_t j = 0; j < s.p; ++j) {
    const double wx = w * x[j];
    double* row = s.a + zpacksize(j);
    for (int32_t l = 0; l <= j; ++l) row[l] += wx * x[l];
    if (Refit) s.g[j] += wx * r;
    else s.g[j] += w * r * x[j];
  }
}

#if DURAFIT_HAVE_AVX2_FORMS
// The same, four products of a row of the triangle a vector: each element
// still takes its one product and its one addition, so the sums are those
// of the scalar form to the last bit.
template <bool Refit>
DURAFIT_AVX2 void addEveryColumnAvx2(const WlsSystem& s, const double* x, double w, double r) {
  for (int32_t j = 0; j < s.p; ++j) {
    const double wx = w * x[j];
    const __m256d vwx = _mm256_set1_pd(wx);
    double* row = s.a + zpacksize(j);
    int32_t l = 0;
    // Row j has j + 1 elements: j = 5 gives one vector for l = 0 to 3 and leaves l = 4 and 5 to
    // the scalar loop.
    for (; l + 4 <= j + 1; l += 4)
      _mm256_storeu_pd(row + l, _mm256_add_pd(_mm256_loadu_pd(row + l), _mm256_mul_pd(vwx, _mm256_loadu_pd(x + l))));
    for (; l <= j; ++l) row[l] += wx * x[l];
    if (Refit) s.g[j] += wx * r;
    else s.g[j] += w * r * x[j];
  }
}
#else
template <bool Refit>
void addEveryColumnAvx2(const WlsSystem& s, const double* x, double w, double r) {
  addEveryColumn<Refit>(s, x, w, r);
}
#endif

template <bool Refit>
void addRow(const WlsSystem& s, const double* x, double w, double r) {
  if (zhasavx2()) addEveryColumnAvx2<Refit>(s, x, w, r);
  else addEveryColumn<Refit>(s, x, w, r);
}

bool noneAliased(const int32_t* map, int32_t p) {
  for (int32_t j = 0; j < p; ++j)
    if (map[j] < 0) return false;
  return true;
}

}  // namespace

// Borrows the context's buffers, so two systems made here write over each other; a caller that
// wants separate sums replaces a and g, as zwlsslice does.
WlsSystem zwlsof(ProcCtx* ctx, int32_t p) {
  return WlsSystem{ctx->sscp, ctx->sweepTol, ctx->sweepStatus, ctx->sweepPivotWork, ctx->parmMap, p, ctx->singular};
}

void zwlszero(const WlsSystem& s) {
  std::memset(s.a, 0, static_cast<size_t>(zpacksize(s.p + 1)) * sizeof(double));
  std::memset(s.g, 0, (static_cast<size_t>(s.p) + 1) * sizeof(double));
}

void zwlsadd(const WlsSystem& s, const double* x, double w, double r, WlsForm form) {
  const int32_t* map = s.map;
  // With no aliased column kAllColumns and kFit add the same products, so one loop without map
  // tests serves both.
  if (noneAliased(map, s.p)) {
    if (form == WlsForm::kRefit) addRow<true>(s, x, w, r);
    else addRow<false>(s, x, w, r);
    return;
  }
  const bool allColumns = form == WlsForm::kAllColumns;
  for (int32_t j = 0; j < s.p; ++j) {
    if (map[j] < 0) continue;
    const double wx = w * x[j];
    double* row = s.a + zpacksize(j);
    // An aliased j was skipped above, so its row and g_j stay untouched in every form; kAllColumns
    // only lets aliased l into the rows of the other columns.
    for (int32_t l = 0; l <= j; ++l)
      if (allColumns || map[l] >= 0) row[l] += wx * x[l];
    if (form == WlsForm::kRefit) s.g[j] += wx * r;
    else s.g[j] += w * r * x[j];
  }
}

void zwlstolerances(const WlsSystem& s) {
  for (int32_t j = 0; j < s.p; ++j) {
    const double d = s.a[zpacksize(j) + j];
    // The floor keeps a tiny diagonal from giving a tiny tolerance: with singular 1e-8, a diagonal
    // of 4 gives 4e-8 and one of 0.01 gives 6.25e-10.
    s.g[j] = s.singular * (d > kTolFloor ? d : kTolFloor);
  }
}

void zwlscomplete(const WlsSystem& s) {
  double* rowP = s.a + zpacksize(s.p);
  // The right-hand side has to be copied out first, since zwlstolerances overwrites g.
  for (int32_t j = 0; j < s.p; ++j) rowP[j] = s.g[j];
  zwlstolerances(s);
}

void zwlsfresh(const WlsSystem& s, bool noInt) {
  std::memset(s.status, '0', static_cast<size_t>(s.p) + 1);
  if (noInt) s.status[0] = '*';
}

int32_t zwlssweep(const WlsSystem& s) {
  char* status = s.status;
  for (int32_t k = 0; k < s.p; ++k)
    if (status[k] != '*') status[k] = '0';
  int32_t mark = 0;
  for (int32_t k = 0; k < s.p; ++k) {
    if (status[k] == '*') continue;
    hostSweepPivot(s.a, k, s.p + 1, status, s.work, s.g[k]);
    // A later failure replaces an earlier one: pivots k = 1 and k = 4 both left at '0' return 5.
    if (status[k] == '0') mark = k + 1;
  }
  return mark;
}

void zwlsapply(const WlsSystem& s, double* b) {
  const double* step = zwlsstep(s);
  for (int32_t k = 0; k < s.p; ++k)
    if (s.status[k] != '*') b[k] += step[k];
}

int32_t zwlssolve(const WlsSystem& s, double* b) {
  zwlscomplete(s);
  const int32_t mark = zwlssweep(s);
  zwlsapply(s, b);
  return mark;
}
