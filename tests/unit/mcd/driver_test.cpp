// zmcd on unit contexts: the paths that vorn cannot reach (n <= p, the
// exact fit, a constant single regressor), the per-observation results,
// the option fields after a run, and failed allocations.
#include <cmath>

#include "mcd/mcd_run.h"
#include "mcd_context.h"
#include "numeric/basic.h"
#include "numeric/distributions.h"

namespace {

double chi2(double q, double df) {
  double v = 0;
  zchisqquant(q, df, &v);
  return v;
}

using McdDriver = McdContext;

TEST_F(McdDriver, TooFewObservationsOrNoRegressor) {
  data({{1, 2}, {3, 1}});
  ctx.plotRD = 1;
  EXPECT_EQ(mcd(), -3);
  EXPECT_EQ(messages(), (std::vector<int>{96, 102}));
  EXPECT_EQ(ctx.leverageOn, 0);
  EXPECT_EQ(ctx.plotRD, 0);
  EXPECT_EQ(ctx.plotDD, 0);

  SetUp();
  data({{}, {}, {}});
  EXPECT_EQ(mcd(), -3);
  EXPECT_EQ(messages(), (std::vector<int>{102}));
}

TEST_F(McdDriver, StacklossDistances) {
  // One regressor: the raw MCD's distances.
  data(columns(kStacklossX, {0}));
  EXPECT_EQ(mcd(), 0);
  EXPECT_NEAR(classical(0), 4.55690977955, 1e-10);
  EXPECT_NEAR(robust(0), 9.80843466825, 1e-10);
  EXPECT_EQ(weight(0), 0.0);
  EXPECT_TRUE(zismiss(b.determinant));
  EXPECT_TRUE(zismiss(b.subspaceD2[0]));

  // Three regressors: classical distances, the final robust distances, and
  // with a regular scatter the projected distance is the classical one.
  SetUp();
  data(kStacklossX);
  EXPECT_EQ(mcd(), 0);
  const double classicalD2[] = {5.078728426345716, 5.4044382164737534, 2.5399191559942116};
  const double robustD2[] = {30.5631530334, 31.7797979345, 17.6167794404};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(classical(i), classicalD2[i], 1e-12 * classicalD2[i]) << i;
    EXPECT_NEAR(robust(i), robustD2[i], 1e-9) << i;
    EXPECT_NEAR(b.subspaceD2[i], classicalD2[i], 1e-10 * classicalD2[i]) << i;
  }
  for (int i = 0; i < 21; ++i) EXPECT_EQ(b.orthD2[i], 0.0) << i;
  EXPECT_EQ(b.keptComponents, 3);
  EXPECT_EQ(b.droppedCount, 0.0);
  EXPECT_NEAR(b.determinant, 0.275873879634995, 1e-12);
  EXPECT_EQ(b.leverageCount, 4);
  EXPECT_NEAR(b.leverageCutoff, std::sqrt(chi2(0.975, 3)), 1e-14);
  EXPECT_EQ(b.projLeverageCutoff, b.leverageCutoff);
  EXPECT_EQ(b.randomSubsets, 1);
  EXPECT_EQ(b.pool, nullptr);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.robustScatter, nullptr);
}

TEST_F(McdDriver, OptionFieldsAndSeedAfterRuns) {
  data(kStacklossX);
  b.h = 17;
  b.mcdCutoff = 2.5;
  b.mcdCutoffGiven = 1;
  b.projCutoff = 5.0;
  b.pcutoffGiven = 1;
  EXPECT_EQ(mcd(), 0);
  EXPECT_EQ(b.h, 17);
  EXPECT_EQ(b.mcdCutoff, 2.5);
  EXPECT_EQ(b.projCutoff, 5.0);
  EXPECT_EQ(ctx.seed, 12345);
  // A rerun (the next BY group) repeats the run.
  const std::vector<double> first(b.mcdDistances, b.mcdDistances + 63);
  EXPECT_EQ(mcd(), 0);
  EXPECT_EQ(std::vector<double>(b.mcdDistances, b.mcdDistances + 63), first);
  EXPECT_EQ(ctx.seed, 12345);
  // A failed run restores them too.
  ctx.nObsUsed = 3;
  EXPECT_EQ(mcd(), -3);
  EXPECT_EQ(b.h, 17);
  EXPECT_EQ(b.mcdCutoff, 2.5);
  EXPECT_EQ(b.projCutoff, 5.0);
}

TEST_F(McdDriver, BoundWarningOnlyUnderMEstimation) {
  data(columns(kStacklossX, {0}));
  EXPECT_EQ(mcd(), 0);
  EXPECT_TRUE(has(196));
  SetUp();
  data(columns(kStacklossX, {0}));
  ctx.methodM = 0;
  EXPECT_EQ(mcd(), 0);
  EXPECT_FALSE(has(196));
}

TEST_F(McdDriver, ExactFitOfTheRegressors) {
  // x2 constant: every observation lies on the hyperplane x2 = 5.
  data({{1, 5}, {4, 5}, {2, 5}, {8, 5}, {3, 5}});
  EXPECT_EQ(mcd(), -4);
  EXPECT_TRUE(has(98));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(robust(i), 0.0) << i;
    EXPECT_EQ(weight(i), 1.0) << i;
    EXPECT_TRUE(zismiss(classical(i))) << i;
  }
  const double* S = b.robustEstimate + 4;
  EXPECT_DOUBLE_EQ(S[0], 7.3);  // var of 1 4 2 8 3
  EXPECT_EQ(S[1], 0.0);
  EXPECT_EQ(S[2], 0.0);
  EXPECT_EQ(b.leverageCount, 0);
  EXPECT_TRUE(ctx.leverageOn);

  // A variance under the floor, but no observation within 1e-7 of the
  // hyperplane: the step ends.
  SetUp();
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back({static_cast<double>(i % 17), 5 + (i % 2 ? 2e-7 : -2e-7)});
  data(rows);
  int32_t code = 0;
  mcd(&code);
  EXPECT_EQ(code, 9999);
  EXPECT_TRUE(has(103));
}

TEST_F(McdDriver, ConstantSingleRegressorEndsTheStep) {
  data({{2}, {2}, {2}, {2}});
  int32_t code = 0;
  mcd(&code);
  EXPECT_EQ(code, 9999);
  EXPECT_TRUE(has(97));
}

TEST_F(McdDriver, FinalCutoffsWithDroppedComponents) {
  McdRun run{};
  run.ctx = &ctx;
  run.b = &b;
  run.p = 3;
  run.n = 20;
  struct Case {
    const char* what;
    bool cutoff, alpha;
    double dropped;
    int warning;
  };
  const Case cases[] = {
      {"CUTOFF: L' is L", true, false, 1, 445},
      {"both leverage options: the CUTOFFALPHA note", true, true, 1, 444},
      {"defaults: no note", false, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b.cutoffGiven = c.cutoff;
    b.cutoffAlphaGiven = c.alpha;
    b.leverageCutoff = 3.0;
    b.cutoffAlpha = c.cutoff ? -1.0 : 0.05;
    run.mcdCutoffOption = 0.975;
    run.c2 = 9.0;
    const size_t before = messages().size();
    runStep([&] { EXPECT_EQ(zmcdfinalcutoffs(&run, c.dropped), 0); });
    const std::vector<int> all = messages();
    const std::vector<int> got(all.begin() + before, all.end());
    EXPECT_EQ(got, c.warning ? std::vector<int>{c.warning} : std::vector<int>{});
    EXPECT_NEAR(run.q995, chi2(0.995, 2), 1e-12);
    EXPECT_NEAR(b.mcdCutoff, std::sqrt(chi2(0.975, 2)), 1e-12);
    if (c.cutoff) EXPECT_EQ(b.projLeverageCutoff, 3.0);
    else EXPECT_NEAR(b.projLeverageCutoff, std::sqrt(chi2(0.975, 2)), 1e-12);
  }
  runStep([&] { EXPECT_EQ(zmcdfinalcutoffs(&run, 3.0), -3); });
}

TEST_F(McdDriver, FailedAllocationsEndTheStep) {
  // A block past the 32-bit size: the shortage is reported as that size.
  data(columns(kStacklossX, {0}));
  ctx.nObsUsed = 100000000;
  int32_t code = 0;
  mcd(&code);
  EXPECT_EQ(code, 1016);
  bool reported = false;
  for (const auto& m : step()["messages"])
    for (const auto& a : m["args"])
      if (a.is_number() && a.get<double>() == 2147483647.0) reported = true;
  EXPECT_TRUE(reported);

  // Every allocation of a run failing in turn.
  for (int k = 1;; ++k) {
    vorn::HostOptions opts;
    opts.failAllocAt = k;
    SetUp();
    start(opts);
    data(kStacklossX);
    const int32_t rc = mcd(&code);
    if (code == 0) {
      EXPECT_EQ(rc, 0);
      EXPECT_GT(k, 10);
      break;
    }
    EXPECT_EQ(code, 1016) << k;
    ASSERT_LT(k, 200);
  }
}

}  // namespace
