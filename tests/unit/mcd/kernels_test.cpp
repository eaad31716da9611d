// The MCD kernels on small matrices whose results are known exactly or by
// construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "frame/method_blocks.h"
#include "lts/toolkit.h"
#include "mcd/kernels.h"
#include "mcd/row_passes.h"

namespace {

constexpr double kHuge = 1.7976931348623157e308;

// A block with the kernels' work areas for order p.
struct Block {
  McdBlock b{};
  std::vector<double> eigenMatrix, eigenvalues, center, dist, orth;
  std::vector<int32_t> pivots;
  Block(int32_t p, int32_t n = 0) {
    b.p = p;
    b.n = n;
    b.singular = 1e-12;
    b.projTol = 1e-9;
    b.projCutoff = 10.82757;
    eigenMatrix.assign(p + p * p, 0.0);
    eigenvalues.assign(2 * p, 0.0);
    center.assign(p, 0.0);
    dist.assign(3 * n, 0.0);
    orth.assign(n, 0.0);
    pivots.assign(p, 0);
    b.eigenMatrixWork = eigenMatrix.data();
    b.eigenvalueWork = eigenvalues.data();
    b.center = center.data();
    b.mcdDistances = dist.data();
    b.orthD2 = orth.data();
    b.pivotWork = pivots.data();
  }
};

TEST(McdKernels, CovarianceOfOneRowAndOfAConstantColumn) {
  // One row: its values are the means, every (co)variance is 0.
  double sums[2] = {}, sscp[3] = {}, sd[2] = {9, 9};
  const double row[2] = {3, -2};
  zsscpupd(2, row, sums, sscp);
  zsscpcov(sscp, sums, sd, 1, 2);
  EXPECT_EQ(std::vector<double>(sums, sums + 2), (std::vector<double>{3, -2}));
  EXPECT_EQ(std::vector<double>(sscp, sscp + 3), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(std::vector<double>(sd, sd + 2), (std::vector<double>{0, 0}));

  // The middle column is constant: its variance and covariances are exactly
  // 0, the others' covariance is kept (divisor n - 1).
  double s3[3] = {}, c3[6] = {}, d3[3];
  const double rows[4][3] = {{1, 5, 2}, {2, 5, 4}, {3, 5, 6}, {6, 5, 0}};
  for (const auto& r : rows) zsscpupd(3, r, s3, c3);
  zsscpcov(c3, s3, d3, 4, 3);
  EXPECT_DOUBLE_EQ(c3[0], 14.0 / 3.0);  // var x1
  EXPECT_EQ(c3[1], 0.0);
  EXPECT_EQ(c3[2], 0.0);
  EXPECT_EQ(c3[4], 0.0);
  EXPECT_DOUBLE_EQ(c3[3], -8.0 / 3.0);  // cov(x1, x3)
  EXPECT_EQ(d3[1], 0.0);
  EXPECT_DOUBLE_EQ(d3[0], std::sqrt(14.0 / 3.0));
}

// The many-row sums must give zsscpupd's numbers row by row, bit for bit:
// values of mixed magnitude make any other order of the terms round
// differently. Counts on either side of the kernel's blocks of rows, odd and
// even p, sums that start from earlier values.
TEST(McdKernels, ManyRowsSumAsOneRowAtATime) {
  struct Case {
    int32_t p, n;
  };
  const Case cases[] = {{1, 7}, {2, 1}, {3, 64}, {4, 65}, {5, 131}, {10, 259}, {11, 300}};
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "p " << c.p << " n " << c.n);
    const int32_t p = c.p, n = c.n, q = p * (p + 1) / 2;
    std::vector<double> X(static_cast<size_t>(n) * p);
    for (size_t k = 0; k < X.size(); ++k) X[k] = u(g) * (k % 3 == 0 ? 1e9 : k % 3 == 1 ? 1.0 : 1e-7);
    std::vector<uint8_t> marks(n);
    for (uint8_t& m : marks) m = g() % 4 != 0 ? 7 : 0;
    std::vector<int32_t> list(n + 5);
    for (int32_t& r : list) r = static_cast<int32_t>(g() % n);  // any order, repeats
    const std::vector<double> startSums(p, 0.25), startSscp(q, -3.5);

    auto byRow = [&](auto take) {
      std::vector<double> sums = startSums, sscp = startSscp;
      take([&](int32_t i) { zsscpupd(p, X.data() + static_cast<size_t>(i) * p, sums.data(), sscp.data()); });
      sums.insert(sums.end(), sscp.begin(), sscp.end());
      return sums;
    };
    auto joined = [](std::vector<double> sums, const std::vector<double>& sscp) {
      sums.insert(sums.end(), sscp.begin(), sscp.end());
      return sums;
    };

    std::vector<double> sums = startSums, sscp = startSscp;
    EXPECT_EQ(zsscpmarked(p, X.data(), n, nullptr, sums.data(), sscp.data()), n);
    EXPECT_EQ(joined(sums, sscp), byRow([&](auto add) {
      for (int32_t i = 0; i < n; ++i) add(i);
    }));

    sums = startSums, sscp = startSscp;
    const int32_t marked = static_cast<int32_t>(std::count_if(marks.begin(), marks.end(), [](uint8_t m) { return m; }));
    EXPECT_EQ(zsscpmarked(p, X.data(), n, marks.data(), sums.data(), sscp.data()), marked);
    EXPECT_EQ(joined(sums, sscp), byRow([&](auto add) {
      for (int32_t i = 0; i < n; ++i)
        if (marks[i]) add(i);
    }));

    sums = startSums, sscp = startSscp;
    zsscplist(p, X.data(), list.data(), static_cast<int32_t>(list.size()), sums.data(), sscp.data());
    EXPECT_EQ(joined(sums, sscp), byRow([&](auto add) {
      for (int32_t r : list) add(r);
    }));
  }
}

TEST(McdKernels, QuadraticFormIsNeverNegative) {
  const double x[2] = {1, 1}, c[2] = {0, 0};
  const double slightlyIndefinite[3] = {1, -1, 1 - 1e-15};  // form 1 - 2 + 1 - 1e-15 < 0
  EXPECT_EQ(zmahalpk(2, x, c, slightlyIndefinite), 0.0);
  const double A[3] = {2, 0.5, 1};
  EXPECT_DOUBLE_EQ(zmahalpk(2, x, c, A), 2 + 2 * 0.5 + 1);
  const double nanX[2] = {std::nan(""), 1};
  EXPECT_TRUE(std::isnan(zmahalpk(2, nanX, c, A)));
  EXPECT_EQ(zmahalpk(0, x, c, A), 0.0);
}

TEST(McdKernels, InverseWithDeterminant) {
  struct Case {
    const char* what;
    std::vector<double> A;  // packed
    int32_t result;
    double det;
  };
  const Case cases[] = {
      {"1x1 regular", {4.0}, 0, 4.0},
      {"1x1 below the floor", {1e-154}, -1, 0.0},
      {"determinant past the largest double", {2.8e154, 1.98e154, 2.8e154}, 1, kHuge},
      {"regular 3x3", {4, 1, 3, 0.5, -1, 2}, 1, 4 * (3 * 2 - 1) - 1 * (1 * 2 + 0.5) + 0.5 * (-1 - 1.5)},
      {"singular 2x2", {1, 2, 4}, -1, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t p = c.A.size() == 1 ? 1 : (c.A.size() == 3 ? 2 : 3);
    Block k(p);
    std::vector<double> inv = c.A;
    double det = -7;
    EXPECT_EQ(zsyminvdet(&k.b, inv.data(), &det), c.result);
    if (c.det == kHuge) EXPECT_EQ(det, kHuge);
    else EXPECT_NEAR(det, c.det, 1e-12 * std::fabs(c.det));
    if (c.result < 0) continue;
    // A times its inverse is the identity.
    auto at = [&](const std::vector<double>& m, int i, int j) { return i >= j ? m[i * (i + 1) / 2 + j] : m[j * (j + 1) / 2 + i]; };
    for (int i = 0; i < p; ++i)
      for (int j = 0; j < p; ++j) {
        double s = 0;
        for (int l = 0; l < p; ++l) s += at(c.A, i, l) * at(inv, l, j);
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
      }
  }
  // A diagonal too small to scale by: the unscaled factorisation decides.
  Block k(2);
  double tiny[3] = {1e-310, 0, 1};
  double det = 0;
  EXPECT_EQ(zsyminvdet(&k.b, tiny, &det), -1);
  EXPECT_EQ(det, 0.0);
}

TEST(McdKernels, DroppedEigenvaluesUnderEitherTolerance) {
  const double S[6] = {1, 0, 1e-3, 0, 0, 1e-12};
  for (double cutoff : {10.82757, 0.0}) {
    SCOPED_TRACE(cutoff);
    Block k(3);
    k.b.projCutoff = cutoff;
    double det = 0, dropped = 0;
    ASSERT_EQ(zmcddet(&k.b, S, &det, &dropped), 0);
    EXPECT_EQ(dropped, 1.0);
    EXPECT_DOUBLE_EQ(det, 1e-3);
    EXPECT_DOUBLE_EQ(k.eigenvalues[0], 1.0);
  }
}

TEST(McdKernels, EigenDistancesOfAFullRankScatter) {
  // All components retained: the in-subspace distance is the Mahalanobis
  // distance and nothing is orthogonal.
  const double S[3] = {4, 1, 2};
  const double inverse[3] = {2.0 / 7, -1.0 / 7, 4.0 / 7};
  const double X[6] = {1, 2, -3, 0.5, 0, 0};
  Block k(2, 3);
  k.center = {0.5, -1};
  double det = 0, dropped = 0;
  ASSERT_EQ(zmcddet(&k.b, S, &det, &dropped), 0);
  zmcdeigdistteam(nullptr, &k.b, 3, X);
  EXPECT_EQ(k.b.keptComponents, 2);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(k.dist[3 + r], zmahalpk(2, X + 2 * r, k.center.data(), inverse), 1e-12) << r;
    EXPECT_EQ(k.orth[r], 0.0) << r;
  }
  // A dropped direction: a row off the line counts orthogonally.
  const double line[3] = {1, 1, 1};
  const double Y[4] = {1, 1, 1, -1};
  Block l(2, 2);
  ASSERT_EQ(zmcddet(&l.b, line, &det, &dropped), 0);
  EXPECT_EQ(dropped, 1.0);
  zmcdeigdistteam(nullptr, &l.b, 2, Y);
  EXPECT_EQ(l.b.keptComponents, 1);
  EXPECT_EQ(l.orth[0], 0.0);
  EXPECT_NEAR(l.orth[1], 2.0, 1e-12);
}

TEST(McdKernels, HyperplaneDistanceAndCorrelation) {
  // Normal (0, 1) as the last eigenvector row.
  const double Z[4] = {1, 0, 0, 1};
  const double X[4] = {3, 2.5, -1, 1};
  const double center[2] = {0, 1};
  double out[2];
  zhypdist(2, 2, X, Z, center, out);
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[1], 0.0);

  // The second column has no variance: its row of R is 0, diagonal too.
  const double C[6] = {4, 0, 0, 2, 0, 9};
  double R[6], sd[3];
  zcov2corr(3, C, R, sd);
  EXPECT_EQ(std::vector<double>(R, R + 6), (std::vector<double>{1, 0, 0, 2.0 / 6.0, 0, 1}));
  EXPECT_EQ(sd[1], 0.0);
}

TEST(McdKernels, RandomIndicesDrawAsTheToolkit) {
  uint32_t a = 987654, b = 987654;
  std::vector<int32_t> mine(7), theirs(7);
  zranidxm(7, 7, &a, mine.data());
  zranidx(7, 7, &b, theirs.data());
  EXPECT_EQ(mine, theirs);
  EXPECT_EQ(a, b);
  std::sort(mine.begin(), mine.end());
  EXPECT_EQ(mine, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
