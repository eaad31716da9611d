#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/svd.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// The matrices of data/make_svd.py and their singular values from mpmath's
// SVD at 50 digits.
const Matrix kGeneral = {{3.5, -1.25, 0.75, 2.0}, {1.0, 4.0, -2.5, 0.5},   {-0.5, 2.25, 3.0, -1.75},
                         {2.75, 0.0, 1.5, 4.25},  {-3.0, 1.5, 0.25, -0.5}, {0.125, -2.0, 5.5, 1.0}};
const std::vector<double> kGeneralS = {8.01869677194534, 6.587413279457647, 4.461360271168372, 2.5210866498513904};
Matrix hilbert() {
  Matrix h(5, std::vector<double>(5));
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) h[i][j] = 1.0 / (i + j + 1);
  return h;
}
const std::vector<double> kHilbertS = {1.5670506910982307, 0.20853421861101334, 0.011407491623419802,
                                       0.0003058980401511854, 3.2879287721758157e-06};
const Matrix kRankTwo = {{1.0, 2.0, 3.0}, {4.0, -1.0, 3.0}, {0.5, 0.5, 1.0}, {-2.0, 3.0, 1.0}};
const std::vector<double> kRankTwoS = {5.849466520819551, 4.613430548064121, 0.0};
const Matrix kScaled = {{1e150, 2e150}, {3e-150, -1e-150}, {1.0, 1.0}};
const std::vector<double> kScaledS = {2.2360679774997896e+150, 0.4472135954999579};

struct Svd {
  int32_t m, n, status;
  std::vector<double> u, v, s, e;
  double U(int r, int c) const { return u[r * n + c]; }
  double V(int r, int c) const { return v[r * n + c]; }
};

Svd decompose(const Matrix& a) {
  Svd d{static_cast<int32_t>(a.size()), static_cast<int32_t>(a[0].size()), 0, {}, {}, {}, {}};
  for (const auto& row : a) d.u.insert(d.u.end(), row.begin(), row.end());
  // V and e start as garbage: the routine must not read what it has not written.
  d.v.assign(d.n * d.n, std::numeric_limits<double>::quiet_NaN());
  d.s.assign(d.n, std::numeric_limits<double>::quiet_NaN());
  d.e.assign(d.n, std::numeric_limits<double>::quiet_NaN());
  d.status = zsvd(d.m, d.n, d.u.data(), d.v.data(), d.s.data(), d.e.data());
  return d;
}

// Checks the decomposition: singular values, reconstruction, orthogonality of
// the columns belonging to nonzero singular values, descending order and the
// sign rule. The backward-stable algorithm gives errors of a modest multiple
// of n * 2^-52 times the largest singular value; 1e-13 allows for that.
void checkDecomposition(const Matrix& a, const Svd& d, const std::vector<double>& expectS) {
  ASSERT_EQ(d.status, 0);
  const double smax = expectS[0];
  const double tol = 1e-13;
  for (int k = 0; k < d.n; ++k) EXPECT_NEAR(d.s[k], expectS[k], tol * smax) << "s" << k;
  for (int k = 0; k + 1 < d.n; ++k) EXPECT_GE(d.s[k], d.s[k + 1]);
  for (int r = 0; r < d.m; ++r)
    for (int c = 0; c < d.n; ++c) {
      double sum = 0;
      for (int k = 0; k < d.n; ++k) sum += d.U(r, k) * d.s[k] * d.V(c, k);
      EXPECT_NEAR(sum, a[r][c], tol * smax) << r << "," << c;
    }
  for (int i = 0; i < d.n; ++i)
    for (int j = 0; j < d.n; ++j) {
      double vv = 0, uu = 0;
      for (int r = 0; r < d.n; ++r) vv += d.V(r, i) * d.V(r, j);
      for (int r = 0; r < d.m; ++r) uu += d.U(r, i) * d.U(r, j);
      EXPECT_NEAR(vv, i == j ? 1.0 : 0.0, tol) << "V " << i << "," << j;
      if (d.s[i] > tol * smax && d.s[j] > tol * smax) EXPECT_NEAR(uu, i == j ? 1.0 : 0.0, tol) << "U " << i << "," << j;
    }
  for (int k = 0; k < d.n; ++k) {
    double t = 0;
    for (int r = 0; r < d.m; ++r) t += d.U(r, k);
    for (int r = 0; r < d.n; ++r) t += d.V(r, k);
    if (std::fabs(t) >= 1.053671212772351e-8) EXPECT_GT(t, 0.0) << "sign of pair " << k;
  }
}

}  // namespace

TEST(Svd, AgainstAnIndependentDecomposition) {
  struct Case {
    const char* name;
    Matrix a;
    std::vector<double> s;
  } cases[] = {{"general", kGeneral, kGeneralS}, {"hilbert", hilbert(), kHilbertS}, {"rank two", kRankTwo, kRankTwoS},
               {"scaled", kScaled, kScaledS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    checkDecomposition(c.a, decompose(c.a), c.s);
  }
}

TEST(Svd, RankDeficientSmallestValueIsAtTheTolerance) {
  const Svd d = decompose(kRankTwo);
  ASSERT_EQ(d.status, 0);
  // tol = max(m, n) * 2^-53 * anorm, with anorm below twice the largest value.
  const double tol = 4 * 1.110223024625157e-16 * 2 * kRankTwoS[0];
  EXPECT_LE(d.s[2], 4 * tol);
}

TEST(Svd, DiagonalGivesPermutationsWithPositiveEntries) {
  const Svd d = decompose({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}});
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(d.s, (std::vector<double>{3, 2, 1}));
  const int perm[3] = {1, 2, 0};  // column k of U and V is the unit vector perm[k]
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(d.U(r, k), r == perm[k] ? 1.0 : 0.0) << r << "," << k;
      EXPECT_EQ(d.V(r, k), r == perm[k] ? 1.0 : 0.0) << r << "," << k;
    }
}

TEST(Svd, ZeroColumnGivesAZeroValueSortedLast) {
  const Matrix a = {{1, 0, 2}, {3, 0, -1}, {0.5, 0, 4}, {2, 0, 1}};
  const Svd d = decompose(a);
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(d.s[2], 0.0);
  EXPECT_GT(d.s[1], 0.0);
  EXPECT_EQ(std::fabs(d.V(1, 2)), 1.0);
  EXPECT_EQ(d.V(0, 2), 0.0);
  EXPECT_EQ(d.V(2, 2), 0.0);
}

TEST(Svd, SingleColumn) {
  const Matrix a = {{3}, {-4}, {12}};
  const Svd d = decompose(a);
  ASSERT_EQ(d.status, 0);
  EXPECT_NEAR(d.s[0], 13.0, 4 * DBL_EPSILON * 13);
  EXPECT_EQ(d.V(0, 0), 1.0);
  const double col[3] = {3.0 / 13, -4.0 / 13, 12.0 / 13};  // positive sum: no sign change
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(d.U(r, 0), col[r], 4 * DBL_EPSILON);
}

TEST(Svd, SignTieDecidedByTheLargestEntry) {
  // Column pair sums cancel exactly for the pairs of this rotation-like
  // matrix; then the entry of clearly largest magnitude must be positive.
  const Matrix a = {{2, 0}, {0, -1}, {0, 0}};
  const Svd d = decompose(a);
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(d.s[0], 2.0);
  EXPECT_EQ(d.s[1], 1.0);
  // Pair 1: U column (0, -1, 0) or its negative, V column (0, 1) likewise:
  // u + v sums to 0 either way; the first strictly largest entry is U(1, 1).
  EXPECT_EQ(d.U(1, 1), 1.0);
  EXPECT_EQ(d.V(1, 1), -1.0);
}

TEST(Svd, NaNInputEndsWithoutReadingOutsideTheArrays) {
  // A NaN makes the tolerance a NaN: the split search must still stop at l = 0.
  Matrix a = kGeneral;
  a[2][1] = std::numeric_limits<double>::quiet_NaN();
  const Svd d = decompose(a);
  EXPECT_NE(d.status, 0);
}
