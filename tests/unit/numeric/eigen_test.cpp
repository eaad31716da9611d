/*
 * Tests a symmetric eigensolver that works in two calls. ztred2 reduces the matrix in z to
 * tridiagonal form, with the diagonal in d and the off-diagonal in e, and ztql2 turns those arrays
 * into descending eigenvalues and, on request, turns the rows of z into eigenvectors. Both calls
 * work in place, so each test keeps its own copy of the input. Cases with known answers are
 * compared with them directly, random matrices through residuals and orthonormality, and two tests
 * look at the state between the calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "numeric/eigen.h"
#include "support/host_fixture.h"
#include "unit/numeric/packed_test_util.h"

using numtest::Vec;

namespace {
const double kEps = std::numeric_limits<double>::epsilon();

// Row k of z, stored row by row, belongs to d[k]; e only carries the off-diagonal from the first
// call to the second.
struct Eig {
  Vec z, d, e;
  int32_t status;
};

Eig decompose(const Vec& a, int n, int vectors = 1) {
  // The 99.0 fill makes an entry of d or e that the reduction fails to set show up as a wrong
  // value.
  Eig r{a, Vec(n, 99.0), Vec(n, 99.0), 0};
  ztred2(n, r.z.data(), r.d.data(), r.e.data());
  r.status = ztql2(n, r.z.data(), r.d.data(), r.e.data(), vectors);
  return r;
}

Vec randomSymmetric(std::mt19937_64& g, int n) {
  // Unpacking one triangle makes both halves agree exactly, so the input is symmetric to the last
  // bit.
  return numtest::unpack(numtest::randomVec(g, n * (n + 1) / 2), n);
}

// Rows of Z are orthonormal eigenvectors: |A v_k - d_k v_k| and |V V' - I|
// within a few units of rounding per entry of the order-n products.
void expectEigenpairs(const Vec& a, const Eig& r, int n, double scale) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(r.status, 0);
  // The residual grows with the size of the matrix, hence scale; the rows of Z have unit length,
  // so the orthonormality check below does without it.
  const double tol = 16.0 * n * kEps * scale;
  for (int k = 0; k + 1 < n; ++k) EXPECT_GE(r.d[k], r.d[k + 1]);
  for (int k = 0; k < n; ++k) {
    const double* v = r.z.data() + k * n;
    for (int i = 0; i < n; ++i) {
      long double av = 0;
      for (int j = 0; j < n; ++j) av += static_cast<long double>(a[i * n + j]) * v[j];
      EXPECT_NEAR(static_cast<double>(av), r.d[k] * v[i], tol) << "k=" << k << " i=" << i;
    }
    for (int l = 0; l < n; ++l) {
      long double s = 0;
      for (int j = 0; j < n; ++j) s += static_cast<long double>(v[j]) * r.z[l * n + j];
      EXPECT_NEAR(static_cast<double>(s), k == l ? 1.0 : 0.0, 16.0 * n * kEps);
    }
  }
}
}  // namespace

class SymmetricEigen : public HostTest {};

TEST_F(SymmetricEigen, OrderOne) {
  // The 7.0 in e proves that the reduction writes the zero even when there is no off-diagonal.
  Vec z = {-4.5}, d(1), e(1, 7.0);
  ztred2(1, z.data(), d.data(), e.data());
  EXPECT_EQ(d[0], -4.5);
  EXPECT_EQ(e[0], 0.0);
  EXPECT_EQ(z[0], 1.0);
  EXPECT_EQ(ztql2(1, z.data(), d.data(), e.data(), 1), 0);
  EXPECT_EQ(d[0], -4.5);
  EXPECT_EQ(z[0], 1.0);
}

TEST_F(SymmetricEigen, DiagonalMatrix) {
  const int n = 4;
  const double diag[] = {1.0, 5.0, -2.0, 3.0};
  Vec a(n * n, 0.0);
  for (int i = 0; i < n; ++i) a[i * n + i] = diag[i];
  Vec z = a, d(n), e(n);
  // A diagonal matrix is already tridiagonal, so the reduction must keep the order of the input
  // and give the identity; sorting happens only in ztql2.
  ztred2(n, z.data(), d.data(), e.data());
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(d[i], diag[i]);
    EXPECT_EQ(e[i], 0.0);
    for (int j = 0; j < n; ++j) EXPECT_EQ(z[i * n + j], i == j ? 1.0 : 0.0);
  }
  EXPECT_EQ(ztql2(n, z.data(), d.data(), e.data(), 1), 0);
  EXPECT_EQ(d, (Vec{5.0, 3.0, 1.0, -2.0}));
  const int from[] = {1, 3, 0, 2};  // the identity row that goes with each value
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j) EXPECT_EQ(z[k * n + j], j == from[k] ? 1.0 : 0.0);
}

TEST_F(SymmetricEigen, TwoByTwo) {
  const Vec a = {2.0, 1.0, 1.0, 2.0};
  const Eig r = decompose(a, 2);
  ASSERT_EQ(r.status, 0);
  EXPECT_NEAR(r.d[0], 3.0, 4 * kEps);
  EXPECT_NEAR(r.d[1], 1.0, 4 * kEps);
  // The eigenvectors are (h, h) for 3 and (h, -h) for 1, each determined only up to its sign.
  const double h = 1.0 / std::sqrt(2.0);
  // Up to sign: compare v_k with the expected vector times the sign of its first entry.
  const double s0 = r.z[0] > 0 ? 1.0 : -1.0, s1 = r.z[2] > 0 ? 1.0 : -1.0;
  EXPECT_NEAR(s0 * r.z[0], h, 4 * kEps);
  EXPECT_NEAR(s0 * r.z[1], h, 4 * kEps);
  EXPECT_NEAR(s1 * r.z[2], h, 4 * kEps);
  EXPECT_NEAR(s1 * r.z[3], -h, 4 * kEps);
}

TEST_F(SymmetricEigen, ReductionIsAnOrthogonalSimilarity) {
  std::mt19937_64 g(51);
  for (int n : {2, 3, 6, 9}) {
    const Vec a = randomSymmetric(g, n);
    Vec z = a, d(n), e(n);
    ztred2(n, z.data(), d.data(), e.data());
    EXPECT_EQ(e[0], 0.0);
    Vec t(n * n, 0.0);
    for (int i = 0; i < n; ++i) {
      t[i * n + i] = d[i];
      // e[i] couples rows i - 1 and i, which leaves e[0] without a place in T.
      if (i > 0) t[(i - 1) * n + i] = t[i * n + i - 1] = e[i];
    }
    // A = V' T V.
    const Vec vt = numtest::transpose(z, n, n);
    const Vec back = numtest::matmulLong(numtest::matmulLong(vt, t, n, n, n), z, n, n, n);
    for (int i = 0; i < n * n; ++i) EXPECT_NEAR(back[i], a[i], 16 * n * kEps) << n << " at " << i;
  }
}

TEST_F(SymmetricEigen, RandomMatrices) {
  std::mt19937_64 g(52);
  for (int n : {2, 3, 5, 8, 12}) {
    const Vec a = randomSymmetric(g, n);
    // No eigenvalue exceeds n times the largest entry in magnitude, so this scale covers them all.
    expectEigenpairs(a, decompose(a, n), n, 1.0 + numtest::maxAbs(a) * n);
  }
}

TEST_F(SymmetricEigen, RepeatedEigenvaluesAndRankDeficiency) {
  // J = all ones of order 5: eigenvalues 5, 0, 0, 0, 0.
  const int n = 5;
  const Vec ones(n * n, 1.0);
  const Eig r = decompose(ones, n);
  // The vectors for the fourfold eigenvalue 0 are not unique, so they are tested by their
  // properties and not against fixed values.
  expectEigenpairs(ones, r, n, 5.0);
  EXPECT_NEAR(r.d[0], 5.0, 16 * kEps);
  for (int k = 1; k < n; ++k) EXPECT_NEAR(r.d[k], 0.0, 16 * kEps);
}

TEST_F(SymmetricEigen, SecondDifferenceMatrixHasKnownEigenvalues) {
  // Tridiagonal (-1, 2, -1) of order n: eigenvalues 2 - 2 cos(k pi / (n + 1)).
  const int n = 7;
  Vec a(n * n, 0.0);
  for (int i = 0; i < n; ++i) {
    a[i * n + i] = 2.0;
    if (i > 0) a[i * n + i - 1] = a[(i - 1) * n + i] = -1.0;
  }
  const Eig r = decompose(a, n);
  expectEigenpairs(a, r, n, 4.0);
  // The index is reversed to match the descending order: k = 0 takes cos(7 pi / 8) and gives about
  // 3.848, k = 6 takes cos(pi / 8) and gives about 0.152.
  for (int k = 0; k < n; ++k)
    EXPECT_NEAR(r.d[k], 2.0 - 2.0 * std::cos((n - k) * std::numbers::pi / (n + 1)), 16 * kEps) << k;
}

TEST_F(SymmetricEigen, WithoutVectorsZStaysAsReduced) {
  std::mt19937_64 g(53);
  const int n = 6;
  const Vec a = randomSymmetric(g, n);
  Vec z = a, d(n), e(n);
  ztred2(n, z.data(), d.data(), e.data());
  // Copied between the two calls, because ztql2 with vectors = 0 must leave z exactly as the
  // reduction made it.
  const Vec reduced = z;
  const Eig full = decompose(a, n, 1);
  EXPECT_EQ(ztql2(n, z.data(), d.data(), e.data(), 0), 0);
  EXPECT_EQ(z, reduced);
  for (int k = 0; k < n; ++k) EXPECT_EQ(d[k], full.d[k]);  // the same arithmetic on d either way
}
