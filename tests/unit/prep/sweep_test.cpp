// The host's sweep of packed symmetric matrices, on its own: swept blocks
// against the inverse, regression coefficients and residual crossproducts of
// the block formulas (data/make_sweep_cases.py), the status characters, and
// the pivots that are left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/matrix.h"
#include "tests/support/host_fixture.h"

namespace {

struct SweepCase {
  const char* name;
  int32_t order;
  std::vector<double> a;
  std::vector<int32_t> pivots;
  std::vector<double> expected;
};

const SweepCase kCases[] = {
#include "unit/prep/data/sweep_cases.inc"
};

using SweepTest = HostTest;

TEST_F(SweepTest, SweptBlocksHoldInverseCoefficientsAndResiduals) {
  for (const SweepCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> a = c.a;
    std::string status(c.order, '0');
    std::vector<double> work(c.order);
    std::vector<bool> swept(c.order);
    for (int32_t k : c.pivots) {
      hostSweepPivot(a.data(), k, c.order, status.data(), work.data(), 1e-12);
      swept[k] = !swept[k];
    }
    for (int32_t i = 0; i < c.order; ++i) EXPECT_EQ(status[i], swept[i] ? '1' : '0') << i;
    // A few sweeps of matrices with entries below 1e4: rounding stays within
    // some hundred ulps of the largest entry.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], c.expected[i], 1e-12 * 2e4) << "element " << i;
  }
}

TEST_F(SweepTest, PivotsThatAreNotSweptLeaveMatrixAndStatus) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double diagonal;
    double tol;
    char status;
  };
  const Case cases[] = {
      {"diagonal below the tolerance", 1e-9, 1e-8, '0'},
      {"diagonal not a number", nan, 1e-8, '0'},
      {"zero diagonal with a zero tolerance", 0.0, 0.0, '0'},
      {"aliased pivot", 4.0, 1e-8, '*'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> a = {c.diagonal, 2.0, 5.0};
    const std::vector<double> before = a;
    std::string status = {c.status, '0'};
    std::vector<double> work(2);
    hostSweepPivot(a.data(), 0, 2, status.data(), work.data(), c.tol);
    EXPECT_EQ(status[0], c.status);
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::isnan(before[i])) {
        EXPECT_TRUE(std::isnan(a[i]));
      } else {
        EXPECT_EQ(a[i], before[i]);
      }
    }
  }
}

TEST_F(SweepTest, ADependentColumnStaysUnsweptAfterItsPredecessors) {
  // Columns 1, t and 2t for t = 1..3: after sweeping 1 and t the diagonal of
  // 2t is its residual sum of squares, 0 up to rounding.
  std::vector<double> a = {3, 6, 14, 12, 28, 56};
  std::string status = "000";
  std::vector<double> work(3);
  for (int32_t k = 0; k < 3; ++k) hostSweepPivot(a.data(), k, 3, status.data(), work.data(), 1e-8 * 56);
  EXPECT_EQ(status, "110");
  EXPECT_NEAR(a[4], 2.0, 1e-12);  // coefficient of 2t on t
  EXPECT_NEAR(a[3], 0.0, 1e-12);  // and on the constant
}

}  // namespace
