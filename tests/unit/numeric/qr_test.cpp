/*
 * Checks zmgsqr, which factors a row-major n x p matrix into a dense Q and a packed triangle U and
 * returns the number of dependent columns. factor runs it into prefilled buffers, and
 * expectFactorisation judges the result by its properties, Q'Q and QU, so no reference factors are
 * needed. The inputs are random full-rank matrices, orthogonal columns with known norms, dependent
 * columns and a matrix without columns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numeric/qr.h"
#include "support/host_fixture.h"
#include "unit/numeric/packed_test_util.h"

using numtest::Vec;

namespace {
const double kEps = std::numeric_limits<double>::epsilon();

struct Qr {
  Vec q, r;
  int32_t dependent;
};

Qr factor(const Vec& x, int n, int p) {
  // The 99.0 fill makes an entry that zmgsqr leaves unwritten fail the later checks. The packed
  // triangle takes p(p+1)/2 entries, 6 for p = 3.
  Qr f{Vec(n * p, 99.0), Vec(p * (p + 1) / 2, 99.0), 0};
  f.dependent = zmgsqr(n, p, x.data(), f.q.data(), f.r.data());
  return f;
}

double colDot(const Vec& a, const Vec& b, int n, int p, int i, int j) {
  long double s = 0;
  for (int r = 0; r < n; ++r) s += static_cast<long double>(a[r * p + i]) * b[r * p + j];
  return static_cast<double>(s);
}

// Q'Q is the identity on the nonzero columns and zero on the others; X = Q U
// with U(j, k) at packed (k, j).
void expectFactorisation(const Vec& x, const Qr& f, int n, int p, double tol) {
  for (int i = 0; i < p; ++i) {
    // A dependent column of Q must be exactly 0.0. One that is merely tiny counts as nonzero here
    // and then fails the check for unit length.
    const bool zero = colDot(f.q, f.q, n, p, i, i) == 0.0;
    for (int j = 0; j < p; ++j) {
      const double want = i == j && !zero ? 1.0 : 0.0;
      EXPECT_NEAR(colDot(f.q, f.q, n, p, i, j), want, tol) << i << "," << j;
    }
  }
  for (int r = 0; r < n; ++r)
    for (int k = 0; k < p; ++k) {
      long double s = 0;
      // U is upper triangular, so only j <= k adds to column k; for k = 2 the terms use packed
      // entries 3, 4 and 5.
      for (int j = 0; j <= k; ++j) s += static_cast<long double>(f.q[r * p + j]) * f.r[numtest::pk(k, j)];
      EXPECT_NEAR(static_cast<double>(s), x[r * p + k], tol * (1 + std::fabs(x[r * p + k]))) << r << "," << k;
    }
}
}  // namespace

class GramSchmidtQr : public HostTest {};

TEST_F(GramSchmidtQr, RandomFullRank) {
  std::mt19937_64 g(41);
  for (auto [n, p] : {std::pair{1, 1}, {5, 1}, {6, 3}, {12, 5}, {5, 5}}) {
    const Vec x = numtest::randomVec(g, n * p, -3.0, 3.0);
    const Qr f = factor(x, n, p);
    EXPECT_EQ(f.dependent, 0) << n << "x" << p;
    // Modified Gram-Schmidt loses orthogonality in proportion to the condition
    // number; these random matrices are well conditioned.
    expectFactorisation(x, f, n, p, 1e-12);
  }
}

TEST_F(GramSchmidtQr, OrthogonalColumns) {
  const int n = 4, p = 3;
  const Vec x = {1, 1, 0, 1, -1, 0, 0, 0, 2, 0, 0, 0};  // columns (1,1,0,0), (1,-1,0,0), (0,0,2,0)
  const Qr f = factor(x, n, p);
  EXPECT_EQ(f.dependent, 0);
  const double norms[] = {std::sqrt(2.0), std::sqrt(2.0), 2.0};
  for (int k = 0; k < p; ++k) {
    for (int r = 0; r < n; ++r) EXPECT_NEAR(f.q[r * p + k], x[r * p + k] / norms[k], kEps) << r << "," << k;
    for (int j = 0; j <= k; ++j) EXPECT_NEAR(f.r[numtest::pk(k, j)], j == k ? norms[k] : 0.0, 2 * kEps) << k << "," << j;
  }
}

TEST_F(GramSchmidtQr, DependentColumns) {
  std::mt19937_64 g(42);
  const int n = 7, p = 5;
  struct Case {
    const char* what;
    int col;                // the dependent column
    double a, b, c;         // col := a*col0 + b*col1 + c*col2
  };
  for (const Case& c : {Case{"zero column", 1, 0, 0, 0}, Case{"copy of column 0", 2, 1, 0, 0},
                        Case{"combination", 4, 2, -1, 0.5}, Case{"zero first column", 0, 0, 0, 0}}) {
    Vec x = numtest::randomVec(g, n * p);
    for (int r = 0; r < n; ++r) {
      if (c.col == 0) {
        x[r * p] = 0.0;
        continue;
      }
      x[r * p + c.col] = c.a * x[r * p] + c.b * x[r * p + 1] + c.c * x[r * p + 2];
    }
    const Qr f = factor(x, n, p);
    EXPECT_EQ(f.dependent, 1) << c.what;
    for (int r = 0; r < n; ++r) EXPECT_EQ(f.q[r * p + c.col], 0.0) << c.what;
    // Row c.col of U, diagonal included, must vanish: no later column can have a component along a
    // zero column of Q.
    for (int k = c.col; k < p; ++k) EXPECT_EQ(f.r[numtest::pk(k, c.col)], 0.0) << c.what;
    expectFactorisation(x, f, n, p, 1e-12);
  }
  // Two dependent columns are both counted.
  Vec x = numtest::randomVec(g, n * p);
  // Columns 3 and 4 both repeat column 1, which leaves rank 3 and a count of 2.
  for (int r = 0; r < n; ++r) x[r * p + 3] = x[r * p + 4] = x[r * p + 1];
  EXPECT_EQ(factor(x, n, p).dependent, 2);
}

TEST_F(GramSchmidtQr, NoColumns) {
  double x = 1.0;
  // With p = 0 there is nothing to write, so null outputs must be accepted.
  EXPECT_EQ(zmgsqr(3, 0, &x, nullptr, nullptr), 0);
}
