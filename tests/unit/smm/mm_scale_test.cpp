// The M scale of the starting residuals and the bias statistic at the
// points where their rules switch.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "data/parallel/par_team.h"
#include "frame/proc_ctx.h"
#include "host/pool.h"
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


// On the task team (forced, or from 2^18 residuals on) the scale is the
// serial one bit for bit, with any thread count, the collapse included.
TEST_F(MmScale, TeamGivesTheSerialScale) {
  const int32_t n = 5 * 4096 + 77;
  std::vector<double> outliers(n);
  uint64_t state = 5;
  for (int32_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    outliers[i] = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5 + (i % 10 == 0 ? 25.0 : 0.0);
  }
  ctx.nObsUsed = n;
  for (const std::vector<double>& res : {outliers, std::vector<double>(n, 0.0)}) {
    ctx.taskTeam = ParTeam{};
    mm.scaleCollapsed = 0;
    const double serial = scale(res);
    const int collapsed = mm.scaleCollapsed;
    for (int32_t threads : {2, 8}) {
      mm.scaleCollapsed = 0;
      double s = -1.0;
      ASSERT_EQ(runStep([&] {
                  ztaskinit(&ctx.taskTeam, threads, 1, 0);
                  ctx.fitPool = hostPoolCreate(0x2000, 0x2000, 4);
                  s = zmmscale(&ctx, res.data());
                  EXPECT_NE(ctx.taskTeam.slots, nullptr);
                  ztaskfree(&ctx.taskTeam);
                  hostPoolDestroy(ctx.fitPool);
                  ctx.fitPool = nullptr;
                }),
                0);
      EXPECT_EQ(std::bit_cast<uint64_t>(s), std::bit_cast<uint64_t>(serial)) << threads << " threads";
      EXPECT_EQ(mm.scaleCollapsed, collapsed) << threads << " threads";
    }
  }
}

}  // namespace
