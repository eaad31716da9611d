// The M scale of the starting residuals and the bias statistic at the
// points where their rules switch.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "frame/proc_ctx.h"
#include "smm/mm.h"
#include "support/host_fixture.h"

namespace {

class MmScale : public HostTest {
 protected:
  MmBlock mm{};
  ProcCtx ctx{};
  std::vector<double> r{-2.1, 0.4, 1.3, -0.2, 50.0, 0.9, -1.1, 0.05, 2.2, -0.7};
  void SetUp() override {
    HostTest::SetUp();
    ctx.mmBlock = &mm;
    ctx.methodMM = 1;
    mm.chiFunction[0] = kChiTukey;
    mm.c0 = 2.9366;
    mm.c1 = 3.44;
    ctx.nObsUsed = static_cast<int32_t>(r.size());
    ctx.parmRank = 2;
    ctx.chiBeta = 0.25004925776779496;
    ctx.maxIter = 1000;
    ctx.singular = 1e-12;
  }
  double scale(const std::vector<double>& res) {
    double s = 0.0;
    EXPECT_EQ(runStep([&] { s = zmmscale(&ctx, res.data()); }), 0);
    return s;
  }
  std::vector<int> messages() { return stepMessages(); }
};

// The scale solves sum chi0(r / s) = (n - k) beta; a residual beyond c0 s
// adds exactly s^2.
TEST_F(MmScale, SolvesTheScaleEquation) {
  const double s = scale(r);
  double sum = 0.0;
  for (double v : r) sum += zmmchi0(&ctx, v / s);
  EXPECT_NEAR(sum / (r.size() - 2), ctx.chiBeta, 1e-11);
  EXPECT_EQ(zmmchi0(&ctx, 50.0 / s), 1.0);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(mm.scaleCollapsed, 0);
}

// The iteration starts at 1: one step gives sqrt(sum chi0(r) / (n-k) / beta).
TEST_F(MmScale, IterationLimit) {
  ctx.maxIter = 1;
  double sum = 0.0;
  for (double v : r) sum += zmmchi0(&ctx, v);
  EXPECT_DOUBLE_EQ(scale(r), std::sqrt(sum / 8 / ctx.chiBeta));
  ctx.maxIter = 0;
  EXPECT_EQ(scale(std::vector<double>(10, 0.0)), 1.0);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(mm.scaleCollapsed, 0);
}

TEST_F(MmScale, ZeroResidualsCollapse) {
  EXPECT_EQ(scale(std::vector<double>(10, 0.0)), 0.0);
  EXPECT_EQ(messages(), std::vector<int>{78});
  EXPECT_EQ(mm.scaleCollapsed, 1);
  EXPECT_GE(ctx.returnCode, 4);
}

// No increase of the scale gives T 0 and P 1; equal constants make the two
// influence functions equal, so V = 0: T is the special missing value .I,
// P 0 and the test significant.
TEST_F(MmScale, BiasStatisticEdges) {
  const double sigma = 1.5;
  MmBiasResult b = zbiasstat(&ctx, r.data(), 10, sigma, sigma, 9.0);
  EXPECT_EQ(b.t, 0.0);
  EXPECT_EQ(b.p, 1.0);
  EXPECT_EQ(b.significant, 0);

  b = zbiasstat(&ctx, r.data(), 10, sigma, 1.2 * sigma, 1e9);
  EXPECT_GT(b.t, 0.0);
  EXPECT_EQ(b.significant, 0);

  mm.c1 = mm.c0;
  b = zbiasstat(&ctx, r.data(), 10, sigma, 1.2 * sigma, 9.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(b.t), 0xFFFFB60000000000ull);
  EXPECT_EQ(b.p, 0.0);
  EXPECT_EQ(b.significant, 1);
}

}  // namespace
