// Tukey's chi sums, four lanes a vector on AVX2. Every lane computes its
// term as zlosstukeychi does (the range test false for a number that is not
// one, so 1), and the terms are added in the order of the scalar loop, so
// the vector forms change the speed and nothing else. Without AVX2 the
// scalar templates run.
#include "mest/tukey_sums.h"

#include "numeric/simd.h"

namespace {

template <class F>
void eachRow(const double* r, int32_t begin, int32_t n, double s, double c, F term) {
  const LossConsts k = zchiconsts(c);
  for (int32_t i = begin; i < n; ++i) term(i, zlosstukeychi(r[i] / s, k));
}

#if DURAFIT_HAVE_AVX2_FORMS
// chi of the four scaled residuals u.
DURAFIT_AVX2 inline __m256d chi4(__m256d u, __m256d c) {
  const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), u);
  const __m256d v = _mm256_div_pd(a, c), v2 = _mm256_mul_pd(v, v), three = _mm256_set1_pd(3.0);
  const __m256d inner = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(v2, three), v2), three), v2);
  return _mm256_blendv_pd(_mm256_set1_pd(1.0), inner, _mm256_cmp_pd(a, c, _CMP_LT_OQ));
}

// Adds the four lanes of t to sum, lane 0 first.
DURAFIT_AVX2 inline double addLanes(double sum, __m256d t) {
  alignas(32) double v[4];
  _mm256_store_pd(v, t);
  sum += v[0];
  sum += v[1];
  sum += v[2];
  sum += v[3];
  return sum;
}

// sum over i of factor chi(r_i / s), factor 1 for chiSum and s s for
// scaleSum (s * s * chi evaluates as (s s) chi).
DURAFIT_AVX2 double sumAvx2(const double* r, int32_t n, double s, double c, bool scaled) {
  const double factor = s * s;
  const __m256d vs = _mm256_set1_pd(s), vc = _mm256_set1_pd(c), vf = _mm256_set1_pd(factor);
  double sum = 0.0;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d chi = chi4(_mm256_div_pd(_mm256_loadu_pd(r + i), vs), vc);
    sum = addLanes(sum, scaled ? _mm256_mul_pd(vf, chi) : chi);
  }
  eachRow(r, i, n, s, c, [&](int32_t, double chi) { sum += scaled ? factor * chi : chi; });
  return sum;
}

DURAFIT_AVX2 void termsAvx2(const double* r, int32_t n, double s, double c, double* t) {
  const double factor = s * s;
  const __m256d vs = _mm256_set1_pd(s), vc = _mm256_set1_pd(c), vf = _mm256_set1_pd(factor);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4)
    _mm256_storeu_pd(t + i, _mm256_mul_pd(vf, chi4(_mm256_div_pd(_mm256_loadu_pd(r + i), vs), vc)));
  eachRow(r, i, n, s, c, [&](int32_t j, double chi) { t[j] = factor * chi; });
}

// The estimates' coefficients of a pack of four lanes, transposed (lane l
// of b[j] is coefficient j of estimate l), for up to this many parameters;
// beyond it the scalar template runs.
constexpr int32_t kLanesMaxP = 64;

// One block of rows for Packs packs of four estimates: their fits, scaled
// residuals and chi added to each lane's running sum in row order.
template <int Packs>
DURAFIT_AVX2 void blockAvx2(const double* row, int32_t rows, int32_t p, const __m256d* const* bt, __m256d s,
                            __m256d c, __m256d* sums) {
  __m256d acc[Packs];
  for (int q = 0; q < Packs; ++q) acc[q] = sums[q];
  for (int32_t i = 0; i < rows; ++i, row += p + 1) {
    __m256d f[Packs];
    for (int q = 0; q < Packs; ++q) f[q] = _mm256_setzero_pd();
    for (int32_t j = 0; j < p; ++j) {
      const __m256d x = _mm256_broadcast_sd(row + j);
      for (int q = 0; q < Packs; ++q) f[q] = _mm256_add_pd(f[q], _mm256_mul_pd(x, bt[q][j]));
    }
    const __m256d y = _mm256_broadcast_sd(row + p);
    for (int q = 0; q < Packs; ++q) acc[q] = _mm256_add_pd(acc[q], chi4(_mm256_div_pd(_mm256_sub_pd(y, f[q]), s), c));
  }
  for (int q = 0; q < Packs; ++q) sums[q] = acc[q];
}

// One block of rows for the live estimates, in packs of four lanes; lanes
// past the live estimates repeat the last one and are not kept.
DURAFIT_AVX2 void packsAvx2(const double* block, int32_t rows, const double* b, int32_t p, const int32_t* live,
                            int32_t alive, double s, double c, double* sums) {
  constexpr int32_t kPacks = kFitChisGroup / 4;
  const __m256d vs = _mm256_set1_pd(s), vc = _mm256_set1_pd(c);
  __m256d coef[kPacks][kLanesMaxP];
  __m256d acc[kPacks];
  const __m256d* bt[kPacks];
  const int32_t packs = (alive + 3) / 4;
  for (int32_t q = 0; q < packs; ++q) {
    alignas(32) double lane[4];
    const double* e[4];
    for (int32_t l = 0; l < 4; ++l) {
      const int32_t at = 4 * q + l < alive ? live[4 * q + l] : live[alive - 1];
      e[l] = b + static_cast<int64_t>(at) * p;
      lane[l] = sums[at];
    }
    for (int32_t j = 0; j < p; ++j) coef[q][j] = _mm256_set_pd(e[3][j], e[2][j], e[1][j], e[0][j]);
    acc[q] = _mm256_load_pd(lane);
    bt[q] = coef[q];
  }
  int32_t q = 0;
  for (; q + 2 <= packs; q += 2) blockAvx2<2>(block, rows, p, bt + q, vs, vc, acc + q);
  if (q < packs) blockAvx2<1>(block, rows, p, bt + q, vs, vc, acc + q);
  for (q = 0; q < packs; ++q) {
    alignas(32) double lane[4];
    _mm256_store_pd(lane, acc[q]);
    for (int32_t l = 0; l < 4 && 4 * q + l < alive; ++l) sums[live[4 * q + l]] = lane[l];
  }
}

void fitChisAvx2(const double* rows, const double* b, int32_t m, int32_t n, int32_t p, double s, double c,
                 double bound, double* sums) {
  zlossfitchisblocks(rows, m, n, p, bound, sums, [&](const double* block, int32_t count, const int32_t* live,
                                                     int32_t alive) {
    packsAvx2(block, count, b, p, live, alive, s, c, sums);
  });
}
#else
double sumAvx2(const double*, int32_t, double, double, bool) { return 0.0; }
void termsAvx2(const double*, int32_t, double, double, double*) {}
constexpr int32_t kLanesMaxP = 0;
void fitChisAvx2(const double*, const double*, int32_t, int32_t, int32_t, double, double, double, double*) {}
#endif

}  // namespace

double zlosstukeychisum(const double* r, int32_t n, double s, double c) {
  return zhasavx2() ? sumAvx2(r, n, s, c, false) : zlosschisumof<zlosstukeychi>(r, n, s, c);
}

double zlosstukeyscalesum(const double* r, int32_t n, double s, double c) {
  return zhasavx2() ? sumAvx2(r, n, s, c, true) : zlossscalesumof<zlosstukeychi>(r, n, s, c);
}

void zlosstukeyscaleterms(const double* r, int32_t n, double s, double c, double* t) {
  if (zhasavx2()) termsAvx2(r, n, s, c, t);
  else zlossscaletermsof<zlosstukeychi>(r, n, s, c, t);
}

void zlosstukeyfitchis(const double* rows, const double* b, int32_t m, int32_t n, int32_t p, double s, double c,
                       double bound, double* sums) {
  if (zhasavx2() && p <= kLanesMaxP) fitChisAvx2(rows, b, m, n, p, s, c, bound, sums);
  else zlossfitchisof<zlosstukeychi>(rows, b, m, n, p, s, c, bound, sums);
}
