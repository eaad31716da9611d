// The subset search on data rows laid out by hand: a start scale of 0, the
// one-parameter singular rule, residuals that are not finite, the count of
// singular subsets that ends the search, and the candidate counts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "smm/s_est.h"
#include "support/host_fixture.h"

namespace {

constexpr double kBeta = 0.25004925776780557;  // Tukey, c = 2.9366

class SSearchTest : public HostTest {
 protected:
  SBlock b{};
  ProcCtx ctx{};

  void SetUp() override {
    HostTest::SetUp();
    b = SBlock{};
    ctx = ProcCtx{};
    ctx.sBlock = &b;
    b.pivotTol = 1.110223024625157e-13;
  }
  void TearDown() override {
    if (b.pool) runStep([&] { hostPoolDestroy(b.pool); });
    HostTest::TearDown();
  }
  // rows: p regressors then the response per row.
  SSearchArgs args(int32_t n, int32_t p, int32_t h, int32_t candidates) {
    return SSearchArgs{n, p, h, candidates, kBeta, 1000, 0.001, 1e-12, 0.99, 12345u, 2.9366,
                       &zchifamily(kChiTukey)->chiSums, 265, true, false};
  }
  int32_t search(const std::vector<double>& rows, SSearchArgs a, double* scale) {
    int32_t rc = 99;
    b.subsetsDrawn = b.singularSubsets = 0;
    b.scaleCollapsed = 0;
    const int32_t end = runStep([&] {
      zsworkarrays(&ctx, &b, a.n, a.p, a.h);
      std::copy(rows.begin(), rows.end(), b.sData);
      rc = zssearch(&ctx, &b, a, scale);
    });
    EXPECT_EQ(end, 0);
    return rc;
  }
  std::vector<int> messages() { return stepMessages(); }
};

// Six residuals exactly 0 and three of 1e-17: no absolute residual is above
// the zero threshold, so twice their median, 0, stays the start scale. The
// candidate is taken as an exact fit and the search ends at once.
TEST_F(SSearchTest, StartScaleOfZeroEndsTheSearchAsAnExactFit) {
  std::vector<double> rows;
  for (int i = 0; i < 9; ++i) rows.insert(rows.end(), {1.0, i < 6 ? 0.0 : 1e-17});
  double scale = -1;
  EXPECT_EQ(search(rows, args(9, 1, 9, 150), &scale), 0);
  EXPECT_EQ(scale, 0.0);
  EXPECT_EQ(b.scaleCollapsed, 1);
  EXPECT_EQ(b.subsetsDrawn, 1);
  EXPECT_EQ(b.best[0], 0.0);
  EXPECT_EQ(messages(), std::vector<int>{});
}

// One parameter: the candidate is y / x of the subset's first row, unless
// |x| is at most 1e-10; then it counts as singular and keeps the estimate
// it had (0 before any).
TEST_F(SSearchTest, OneParameterSubsetWithTinyRegressorIsSingular) {
  struct Case {
    double x0;
    int32_t singular;
    double best;
  };
  const Case cases[] = {{1e-10, 5, 0.0}, {-1e-10, 5, 0.0}, {2e-10, 0, 3e-10 / 2e-10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x0);
    std::vector<double> rows = {c.x0, 3e-10};
    for (int i = 1; i < 7; ++i) rows.insert(rows.end(), {1.0, 1.5 + 0.1 * i});
    double scale = -1;
    ASSERT_EQ(search(rows, args(7, 1, 7, 5), &scale), 0);
    EXPECT_EQ(b.subsetsDrawn, 5);
    EXPECT_EQ(b.singularSubsets, c.singular);
    EXPECT_DOUBLE_EQ(b.best[0], c.best);
    EXPECT_GT(scale, 0.0);
  }
}

// Residuals that are not finite: an infinite slope makes all of them
// infinite or NaN, so there is no start scale; two NaN responses among six
// keep the chi sum above the bound however far the start scale grows. Both
// end the search on the collapse path instead of growing for ever.
TEST_F(SSearchTest, ResidualsThatAreNotFiniteEndTheSearch) {
  const double nan = std::nan("");
  std::vector<double> infinite = {1e-9, 1e300};
  for (int i = 1; i < 6; ++i) infinite.insert(infinite.end(), {i % 2 ? 0.0 : 1.0, 1.0 * i});
  const std::vector<double> twoNaN = {1, 1, 1, 2, 1, 3, 1, 4, 1, nan, 1, nan};
  for (const auto& rows : {infinite, twoNaN}) {
    double scale = -1;
    EXPECT_EQ(search(rows, args(6, 1, 6, 150), &scale), 0);
    EXPECT_EQ(b.scaleCollapsed, 1);
    EXPECT_EQ(b.subsetsDrawn, 1);
    EXPECT_GE(ctx.returnCode, 4);
  }
  EXPECT_EQ(messages(), (std::vector<int>{78, 78}));
}

// Every subset singular: past 4000 the share of singular subsets ends the
// search when it reaches FAILRATIO= (p >= 2), or only when it passes it
// (p = 1). At FAILRATIO=1 the one-parameter search goes on to the end.
TEST_F(SSearchTest, TooManySingularSubsets) {
  struct Case {
    int32_t p;
    double failRatio;
    int32_t rc;
    int32_t drawn;
  };
  const Case cases[] = {{2, 1.0, -1, 4001}, {2, 0.99, -1, 4001}, {1, 0.99, -1, 4001}, {1, 1.0, 0, 4500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "p " << c.p << " ratio " << c.failRatio);
    std::vector<double> rows;
    // The second regressor is 0 everywhere, the first too for p = 1.
    for (int i = 0; i < 8; ++i) {
      if (c.p == 2) rows.push_back(1.0 + i);
      rows.insert(rows.end(), {0.0, 2.0 + i});
    }
    SSearchArgs a = args(8, c.p, c.p, 4500);
    a.failRatio = c.failRatio;
    double scale = -1;
    EXPECT_EQ(search(rows, a, &scale), c.rc);
    EXPECT_EQ(b.subsetsDrawn, c.drawn);
    EXPECT_EQ(messages(), c.rc ? std::vector<int>{265} : std::vector<int>{});
    EXPECT_EQ(ctx.returnCode, 0);
    runStep([&] { hostPoolDestroy(b.pool); });
    b = SBlock{};
    b.pivotTol = 1.110223024625157e-13;
    start(vorn::HostOptions{});
  }
}

TEST(SCandidates, CountRules) {
  struct Case {
    int32_t rule, nrep, p, count;
  };
  const Case cases[] = {{1, -1, 1, 150}, {1, -1, 8, 1250}, {1, -1, 10, 1500}, {1, -1, 12, 1500},
                        {2, -1, 1, 1000}, {2, -1, 5, 3000}, {2, -1, 12, 3000}, {0, 7, 12, 7}};
  for (const Case& c : cases) EXPECT_EQ(zscandidates(c.rule, c.nrep, c.p), c.count) << c.rule << " " << c.p;
}

}  // namespace
