#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "numeric/packed_forms.h"
#include "support/host_fixture.h"
#include "unit/numeric/packed_test_util.h"

using numtest::Vec;

namespace {
const double kEps = std::numeric_limits<double>::epsilon();
const double kHostMissing = std::bit_cast<double>(0xFFFFD10000000000ull);
const double kDashMissing = std::bit_cast<double>(0xFFFFD20000000000ull);

// x' A y with A packed symmetric, in long double.
double formLong(const Vec& a, int n, const double* x, const double* y) {
  long double s = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) s += static_cast<long double>(x[i]) * a[numtest::pk(i, j)] * y[j];
  return static_cast<double>(s);
}
}  // namespace

class PackedForms : public HostTest {};

TEST_F(PackedForms, QuadraticFormSmallCases) {
  const Vec a = {2.0, 1.0, 3.0};
  const Vec x = {1.0, 1.0};
  double out = 0.0;
  zpqform(a.data(), 2, x.data(), 1, &out, nullptr, 0);
  EXPECT_EQ(out, 7.0);
  out = 1.0;
  zpqform(a.data(), 2, x.data(), 1, &out, nullptr, 1);
  EXPECT_EQ(out, 8.0);

  const Vec unit = {1.0, 0.0, 0.0, 1.0};
  Vec o(3, 5.0), work(2);
  zpqform(a.data(), 2, unit.data(), 2, o.data(), work.data(), 0);
  EXPECT_EQ(o, a);
  zpqform(a.data(), 2, unit.data(), 2, o.data(), work.data(), 1);
  EXPECT_EQ(o, (Vec{4.0, 2.0, 6.0}));

  Vec untouched = {9.0};
  zpqform(a.data(), 2, x.data(), 0, untouched.data(), work.data(), 0);
  EXPECT_EQ(untouched[0], 9.0);
  Vec three(3, 9.0);
  zpqform(nullptr, 0, nullptr, 2, three.data(), nullptr, 0);
  EXPECT_EQ(three, Vec(3, 0.0));
  zpqform(nullptr, 0, nullptr, 1, untouched.data(), nullptr, 0);
  EXPECT_EQ(untouched[0], 0.0);
}

TEST_F(PackedForms, QuadraticFormsMatchNaiveSums) {
  std::mt19937_64 g(31);
  for (int n : {1, 2, 3, 8}) {
    const Vec a = numtest::randomVec(g, n * (n + 1) / 2);
    for (int m : {1, 2, 4}) {
      const Vec x = numtest::randomVec(g, m * n);
      Vec out(m == 1 ? 1 : m * (m + 1) / 2), work(n);
      zpqform(a.data(), n, x.data(), m, out.data(), work.data(), 0);
      const double tol = 4.0 * n * n * kEps;  // n^2 terms of magnitude at most 1
      if (m == 1) {
        EXPECT_NEAR(out[0], formLong(a, n, x.data(), x.data()), tol) << n;
        continue;
      }
      for (int i = 0; i < m; ++i)
        for (int j = 0; j <= i; ++j)
          EXPECT_NEAR(out[numtest::pk(i, j)], formLong(a, n, x.data() + i * n, x.data() + j * n), tol) << n << " " << m;
    }
  }
}

TEST_F(PackedForms, CholeskyRowsSmallCases) {
  Vec l = {4.0, 2.0, 5.0};
  for (int i = 0; i < 2; ++i) zpcholrow(i, l.data(), 0.0);
  EXPECT_EQ(l, (Vec{2.0, 1.0, 2.0}));

  // A dependent second column: its pivot is zero and row 1 becomes (1, 0).
  l = {1.0, 1.0, 1.0};
  for (int i = 0; i < 2; ++i) zpcholrow(i, l.data(), 1e-9);
  EXPECT_EQ(l, (Vec{1.0, 1.0, 0.0}));

  // s exactly at the tolerance is a zero pivot; just above it is not.
  l = {4.0};
  zpcholrow(0, l.data(), 4.0);
  EXPECT_EQ(l[0], 0.0);
  l = {4.0};
  zpcholrow(0, l.data(), std::nextafter(4.0, 0.0));
  EXPECT_EQ(l[0], 2.0);
  l = {-1.0};
  zpcholrow(0, l.data(), -2.0);  // above a negative tolerance: the root of a negative
  EXPECT_TRUE(std::isnan(l[0]));
  l = {std::numeric_limits<double>::quiet_NaN()};
  zpcholrow(0, l.data(), 0.0);  // a NaN is not at or below the tolerance
  EXPECT_TRUE(std::isnan(l[0]));
  l = {3.0};
  zpcholrow(-1, l.data(), 0.0);
  EXPECT_EQ(l[0], 3.0);

  // Zero pivot in column 0: later rows get 0 there.
  l = {0.0, 5.0, 7.0};
  for (int i = 0; i < 2; ++i) zpcholrow(i, l.data(), 0.0);
  EXPECT_EQ(l, (Vec{0.0, 0.0, std::sqrt(7.0)}));
}

TEST_F(PackedForms, CholeskyRootReproducesTheMatrix) {
  std::mt19937_64 g(32);
  const int n = 6;
  // A = X'X of a random 10 x 6 X, column 4 = column 1 + column 2 (dependent).
  Vec x = numtest::randomVec(g, 10 * n);
  for (int r = 0; r < 10; ++r) x[r * n + 4] = x[r * n + 1] + x[r * n + 2];
  const Vec dense = numtest::matmulLong(numtest::transpose(x, 10, n), x, n, 10, n);
  Vec l = numtest::pack(dense, n);
  for (int i = 0; i < n; ++i) zpcholrow(i, l.data(), 1e-9 * dense[i * n + i]);
  EXPECT_EQ(l[numtest::pk(4, 4)], 0.0);
  for (int k = 5; k < n; ++k) EXPECT_EQ(l[numtest::pk(k, 4)], 0.0);
  // L L' = A within the rounding of the products (entries of A are below 10).
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      long double s = 0;
      for (int k = 0; k <= j; ++k) s += static_cast<long double>(l[numtest::pk(i, k)]) * l[numtest::pk(j, k)];
      EXPECT_NEAR(static_cast<double>(s), dense[i * n + j], 1e-12) << i << "," << j;
    }
}

TEST_F(PackedForms, RankOneUpdate) {
  std::mt19937_64 g(33);
  const int n = 5;
  Vec x = numtest::randomVec(g, n);
  x[2] = 0.0;
  const Vec p0 = numtest::randomVec(g, n * (n + 1) / 2);
  Vec p = p0;
  EXPECT_EQ(zpkrank1(x.data(), n, 0.75, p.data()), 1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      EXPECT_NEAR(p[numtest::pk(i, j)], p0[numtest::pk(i, j)] + 0.75 * x[i] * x[j], 4 * kEps) << i << "," << j;
  for (int j = 0; j <= 2; ++j) EXPECT_EQ(p[numtest::pk(2, j)], p0[numtest::pk(2, j)]);  // a zero row is skipped

  const Vec x2 = {0.0, 2.0};
  Vec q = {1.0, 1.0, 1.0};
  EXPECT_EQ(zpkrank1(x2.data(), 2, 1.0, q.data()), 1);
  EXPECT_EQ(q, (Vec{1.0, 1.0, 5.0}));

  struct Refused {
    const char* what;
    Vec x;
    double w;
  };
  const std::vector<Refused> refused = {
      {"zero weight", {1.0, 2.0}, 0.0},
      {"missing in x", {1.0, kHostMissing}, 1.0},
      {"special missing in x", {kDashMissing, 1.0}, 1.0},
      {"missing weight", {1.0, 2.0}, kHostMissing},
  };
  for (const Refused& r : refused) {
    Vec pr = {1.0, 2.0, 3.0};
    EXPECT_EQ(zpkrank1(r.x.data(), 2, r.w, pr.data()), 0) << r.what;
    EXPECT_EQ(pr, (Vec{1.0, 2.0, 3.0})) << r.what;
  }
  // A plain NaN weight is not a missing-value pattern: it is applied.
  Vec pn = {1.0, 2.0, 3.0};
  EXPECT_EQ(zpkrank1(x2.data(), 2, std::numeric_limits<double>::quiet_NaN(), pn.data()), 1);
  EXPECT_EQ(pn[0], 1.0);
  EXPECT_TRUE(std::isnan(pn[2]));
  EXPECT_EQ(zpkrank1(nullptr, 0, 1.0, nullptr), 1);
}
