#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numeric/bunch_kaufman.h"
#include "support/host_fixture.h"
#include "unit/numeric/packed_test_util.h"

using numtest::Vec;
using Piv = std::vector<int32_t>;

namespace {
const double kEps = std::numeric_limits<double>::epsilon();

struct Factored {
  Vec ap;
  Piv kpvt;
  Vec det;
  int32_t zeros;
};

Factored factorScalar(const Vec& ap, int n, double tol) {
  Factored f{ap, Piv(n, 99), Vec(5, 99.0), 0};
  f.zeros = zbkfa(n, tol, f.det.data(), f.ap.data(), f.kpvt.data());
  return f;
}

// H D H with H = I - 2 v v' / v'v: a symmetric matrix with eigenvalues D, so
// its determinant is prod D and its inertia the signs of D.
Vec withEigenvalues(std::mt19937_64& g, const Vec& dvals) {
  const int n = static_cast<int>(dvals.size());
  const Vec v = numtest::randomVec(g, n);
  long double vv = 0;
  for (double x : v) vv += static_cast<long double>(x) * x;
  Vec h(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) h[i * n + j] = (i == j ? 1.0 : 0.0) - static_cast<double>(2 * v[i] * v[j] / vv);
  Vec hd(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) hd[i * n + j] = h[i * n + j] * dvals[j];
  return numtest::pack(numtest::matmulLong(hd, h, n, n, n), n);
}

Vec denseTimes(const Vec& ap, int n, const double* x, int stride) {
  Vec y(n);
  for (int i = 0; i < n; ++i) {
    long double s = 0;
    for (int j = 0; j < n; ++j) s += static_cast<long double>(ap[numtest::pk(i, j)]) * x[j * stride];
    y[i] = static_cast<double>(s);
  }
  return y;
}
}  // namespace

class BunchKaufman : public HostTest {};

TEST_F(BunchKaufman, SmallCases) {
  struct Case {
    const char* what;
    int n;
    Vec ap;
    double tol;
    Piv kpvt;
    int32_t zeros;
    Vec det;
  };
  const std::vector<Case> cases = {
      {"empty", 0, {}, 0.0, {}, 0, {1, 0, 0, 0, 0}},
      {"order 1", 1, {5.0}, 0.0, {0}, 0, {5, 0, 1, 0, 0}},
      {"order 1 zero", 1, {0.0}, 0.0, {0}, 1, {0, 0, 0, 0, 1}},
      {"2x2 pivot, no interchange", 2, {0.0, 1.0, 0.0}, 1e-12, {-1, -1}, 0, {-1, 0, 1, 1, 0}},
      {"zero matrix", 3, Vec(6, 0.0), 0.0, {0, 1, 2}, 3, {0, 0, 0, 0, 3}},
      // Row 1 is at or below its tolerance everywhere, though not zero.
      {"small row", 2, {1.0, 1e-10, 1e-10}, 1e-9, {0, 1}, 1, {0, 0, 1, 0, 1}},
      // The zero test meets a 2x2 decision: both rows are zero pivots.
      {"zero at 2x2 decision", 2, {0.0, 1e-10, 0.0}, 1e-9, {0, 1}, 2, {0, 0, 0, 0, 2}},
      // det [[1,2,3],[2,4,5],[3,5,6]] = -1 by cofactors; eigenvalues about 11.34, 0.17, -0.52.
      {"hand 3x3", 3, {1, 2, 4, 3, 5, 6}, 0.0, {}, 0, {-1, 0, 2, 1, 0}},
      // A single pivot of 1e-310 takes the running product below the threshold.
      {"diagonal", 3, {2.0, 0.0, -4.0, 0.0, 0.0, 0.5}, 0.0, {0, 1, 2}, 0, {-4, 0, 2, 1, 0}},
      {"determinant underflow", 2, {1e-310, 0.0, 1.0}, 0.0, {0, 1}, 0, {0, 1, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    const Factored f = factorScalar(c.ap, c.n, c.tol);
    EXPECT_EQ(f.zeros, c.zeros) << c.what;
    if (!c.kpvt.empty()) EXPECT_EQ(f.kpvt, c.kpvt) << c.what;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(f.det[i], c.det[i], 8 * kEps) << c.what << " entry " << i;
  }
}

TEST_F(BunchKaufman, DeterminantNearOverflowStaysFinite) {
  // 9 * 1e308 overflows a double; the record must still read 9 * 10^308.
  const Factored f = factorScalar({9.0, 0.0, 1e308}, 2, 0.0);
  ASSERT_EQ(f.zeros, 0);
  // About 300 divisions by 10, each rounded: a relative error of a few 1e-14.
  EXPECT_NEAR(f.det[0], 9.0, 1e-12);
  EXPECT_EQ(f.det[1], 308.0);
  EXPECT_EQ(f.det[2], 2.0);
}

TEST_F(BunchKaufman, ExactSingularMatrix) {
  // A = U diag(2, 0, 4) U' with U = [[1, .5, .25], [0, 1, .5], [0, 0, 1]]: every
  // step is exact, so the middle pivot is exactly 0.
  // A = [[9/4, 1/2, 1], [1/2, 1, 2], [1, 2, 4]] (exact fractions).
  const Vec ap = {2.25, 0.5, 1.0, 1.0, 2.0, 4.0};
  const Factored f = factorScalar(ap, 3, 0.0);
  EXPECT_EQ(f.zeros, 1);
  EXPECT_EQ(f.kpvt, (Piv{0, 1, 2}));
  EXPECT_EQ(f.det, (Vec{0, 0, 2, 0, 1}));
}

TEST_F(BunchKaufman, TiesInTheColumnPickTheSmallestIndex) {
  // Row 2 has |a(2,0)| = |a(2,1)| = 1 and a zero diagonal; a(0,0) is large, so
  // row 2 is interchanged with column imax, which must be 0.
  const Vec ap = {5.0, 0.0, 5.0, 1.0, -1.0, 0.0};
  Vec ap1 = ap, tol = {1e-12, 2e-12, 3e-12};
  Piv kpvt(3);
  Vec det(5);
  EXPECT_EQ(zbkfadet(3, tol.data(), det.data(), ap1.data(), kpvt.data()), 0);
  EXPECT_EQ(kpvt[2], 0);
  // The tolerances travel with the rows.
  EXPECT_EQ(tol, (Vec{3e-12, 2e-12, 1e-12}));
  Vec same(3, 1e-12);
  Vec ap2 = ap;
  zbkfadet(3, same.data(), det.data(), ap2.data(), kpvt.data());
  EXPECT_EQ(same, Vec(3, 1e-12));
  EXPECT_EQ(ap2, ap1);  // the same factorisation whichever tolerance variant
}

TEST_F(BunchKaufman, DeterminantInertiaSolveAndInverse) {
  std::mt19937_64 g(61);
  bool sawTwoByTwo = false, sawTwoByTwoSwap = false;
  const std::vector<Vec> spectra = {
      {2.0},
      {-1.5, 0.5},
      {3.0, 1.0, 0.5, 2.0},
      {-3.0, -1.0, -0.5, -2.0, -0.75},
      {3.0, -1.0, 0.5, -2.0, 1.25, -0.6},
      {1.0, -1.0, 1.0, -1.0, 2.0, -2.0, 0.7, -0.7},
  };
  for (const Vec& dvals : spectra) {
    for (int rep = 0; rep < 6; ++rep) {
      const int n = static_cast<int>(dvals.size());
      Vec ap = withEigenvalues(g, dvals);
      if (rep % 2 == 1)  // small diagonals invite 2x2 pivots and interchanges
        for (int i = 0; i < n; ++i) ap[numtest::pk(i, i)] *= 1e-3;
      const Vec a0 = ap;
      long double want = 1;
      int pos = 0, neg = 0;
      if (rep % 2 == 0) {
        for (double d : dvals) {
          want *= d;
          (d > 0 ? pos : neg)++;
        }
      }
      Vec tol(n, 1e-12);
      Factored f{ap, Piv(n), Vec(5), 0};
      f.zeros = zbkfadet(n, tol.data(), f.det.data(), f.ap.data(), f.kpvt.data());
      ASSERT_EQ(f.zeros, 0) << n << " rep " << rep;
      for (int k = 0; k < n; ++k) {
        if (f.kpvt[k] < 0) {
          sawTwoByTwo = true;
          if (k + 1 < n && f.kpvt[k + 1] == f.kpvt[k] && -1 - f.kpvt[k] != k) sawTwoByTwoSwap = true;
        }
      }
      EXPECT_GE(std::fabs(f.det[0]), 1.0);
      EXPECT_LT(std::fabs(f.det[0]), 10.0);
      EXPECT_EQ(f.det[1], std::round(f.det[1]));
      EXPECT_EQ(f.det[2] + f.det[3], n);
      if (rep % 2 == 0) {
        // Rounding of the O(n^3) products of the reconstruction and the factorisation.
        EXPECT_NEAR(f.det[0] * std::pow(10.0, f.det[1]), static_cast<double>(want),
                    1e-12 * std::fabs(static_cast<double>(want)))
            << n;
        EXPECT_EQ(f.det[2], pos);
        EXPECT_EQ(f.det[3], neg);
      }

      // Solve three right-hand sides in a B of row stride 5; columns 3, 4 untouched.
      const int ldb = 5, nrhs = 3;
      const Vec b0 = numtest::randomVec(g, n * ldb);
      Vec b = b0;
      zbksl(n, nrhs, ldb, f.ap.data(), b.data(), f.kpvt.data());
      for (int c = 0; c < ldb; ++c) {
        if (c >= nrhs) {
          for (int i = 0; i < n; ++i) EXPECT_EQ(b[i * ldb + c], b0[i * ldb + c]);
          continue;
        }
        const Vec ax = denseTimes(a0, n, b.data() + c, ldb);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(ax[i], b0[i * ldb + c], 1e-11) << n << " rep " << rep;
      }

      Vec inv = f.ap, work(n);
      zbkinv(n, inv.data(), f.kpvt.data(), work.data());
      for (int j = 0; j < n; ++j) {
        Vec col(n);
        for (int i = 0; i < n; ++i) col[i] = inv[numtest::pk(i, j)];
        const Vec ac = denseTimes(a0, n, col.data(), 1);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(ac[i], i == j ? 1.0 : 0.0, 1e-11) << n << " rep " << rep;
      }
    }
  }
  EXPECT_TRUE(sawTwoByTwo);
  EXPECT_TRUE(sawTwoByTwoSwap);
}

TEST_F(BunchKaufman, RandomSingularMatrices) {
  std::mt19937_64 g(62);
  for (const Vec& dvals : {Vec{2.0, -1.0, 0.0, 3.0}, Vec{0.0, 1.0, -2.0}, Vec{1.5, 0.0, -0.5, 0.0, 2.5}}) {
    const int n = static_cast<int>(dvals.size());
    int singular = 0;
    for (double d : dvals) singular += d == 0.0;
    for (int rep = 0; rep < 4; ++rep) {
      // The zero eigenvalues come out of the rounding as pivots far below 1e-10.
      const Factored f = factorScalar(withEigenvalues(g, dvals), n, 1e-10);
      EXPECT_GE(f.zeros, singular) << n;
      EXPECT_EQ(f.det[0], 0.0);
      EXPECT_EQ(f.det[1], 0.0);
      EXPECT_EQ(f.det[2] + f.det[3] + f.det[4], n);
      EXPECT_GE(f.det[4], 1);
    }
  }
}

TEST_F(BunchKaufman, SolveWithoutRightHandSides) {
  Vec ap = {4.0};
  Piv kpvt(1);
  ASSERT_EQ(zbkfa(1, 0.0, nullptr, ap.data(), kpvt.data()), 0);
  Vec b = {8.0, 3.0};
  zbksl(1, 0, 2, ap.data(), b.data(), kpvt.data());
  EXPECT_EQ(b, (Vec{8.0, 3.0}));
  zbksl(1, 1, 2, ap.data(), b.data(), kpvt.data());
  EXPECT_EQ(b, (Vec{2.0, 3.0}));
}
