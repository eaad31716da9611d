// ztestnumm and ztestnummm on small groups with the fit set by hand: the
// vanishing convergence divisor, a test that removes no estimable
// parameter, a reduced covariance that cannot be formed, a lambda the
// quadrature cannot give, a scale collapsed before the refit; and ztests
// asked for Rn2 alone without a valid covariance.
#include <gtest/gtest.h>

#include <cmath>

#include "fitmeasures/tests.h"
#include "frame/fit/fit.h"
#include "mest/weight_functions.h"
#include "frame/lifecycle/phases.h"
#include "host/grammar.h"
#include "model/grammar/model_grammar.h"
#include "numeric/basic.h"
#include "smm/mm.h"
#include "unit/fitmeasures/fit_fixture.h"

namespace {

class RefitTest : public FitGroupTest {
 public:
  std::vector<double> saved;
  std::vector<int32_t> savedMap;
  std::vector<int16_t> tested;
  std::vector<double> location, scale;

  // The fit: estimates b, every column kept, scale sigma; column `test`
  // tested.
  void fitAt(const std::vector<double>& b, double sigma, int32_t test) {
    const int32_t p = md.colCount;
    saved = b;
    savedMap.resize(p);
    for (int32_t j = 0; j < p; ++j) savedMap[j] = j;
    tested.assign(p, 0);
    tested[test] = 1;
    tb.testedFlags = tested.data();
    ctx.fitEstimate = saved.data();
    ctx.depMap = savedMap.data();
    ctx.parmRank = p;
    m.scale = sigma;
    m.fixedScale = 1;
    ctx.looser = 2.0;
    location.assign(p, 0.0);
    scale.assign(p, 1.0);
    ctx.colLocation = location.data();
    ctx.colScale = scale.data();
  }
  int32_t run() { return run([&] { return ztestnumm(&ctx); }); }
  // Runs fn on the working copies of the saved fit.
  template <class Fn>
  int32_t run(Fn fn) {
    int32_t rc = -9;
    inStep([&] {
      const int64_t q = md.colCount + 1;
      auto* block = static_cast<double*>(zfitalloc(&ctx, 8 * (q * (q + 1) / 2 + 7 * q)));
      ctx.sscp = block;
      double* v = block + q * (q + 1) / 2;
      ctx.sweepTol = v;
      ctx.sweepPivotWork = v + q;
      ctx.parmEstimate = v + 2 * q;
      ctx.parmMap = reinterpret_cast<int32_t*>(v + 3 * q);
      ctx.parmStdErr = v + 4 * q;
      ctx.parmLowerCL = v + 5 * q;
      ctx.parmUpperCL = v + 6 * q;
      ctx.sweepStatus = static_cast<char*>(zfitalloc(&ctx, q));
      for (int32_t j = 0; j < md.colCount; ++j) {
        ctx.parmEstimate[j] = saved[j];
        ctx.parmMap[j] = savedMap[j];
      }
      rc = fn();
    });
    return rc;
  }
};

// y = 2 + 3x exactly and the tested column z has estimate 0.5: the reduced
// model's start residuals are exactly 0, so the RESID measure at the second
// step is 0/0. It counts as converged (185), not as a run to the limit.
TEST_F(RefitTest, ZeroConvergenceDivisorCountsAsConverged) {
  std::vector<FitRow> rows;
  for (int i = 0; i < 8; ++i) rows.push_back({{double(i), double(i * i % 5)}, 2.0 + 3.0 * i});
  data(rows);
  fitAt({2.0, 3.0, 0.5}, 1.0, 2);
  m.critResid = 1;
  ctx.printOn = 0;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(messages(), std::vector<int>{185});
  EXPECT_EQ(tb.rhoDf, 1);
  EXPECT_EQ(tb.rhoReduced, 8 * zmrho(&ctx, 0.0));
  EXPECT_EQ(ctx.parmEstimate[0], 2.0);
  EXPECT_EQ(ctx.parmEstimate[1], 3.0);
}

// The fit's rank already without the tested column: nothing to test (247),
// and the Rho row stays missing.
TEST_F(RefitTest, NoParameterLeftOutGives247) {
  std::vector<FitRow> rows;
  for (int i = 0; i < 8; ++i) rows.push_back({{double(i)}, 1.0 + i + 0.1 * (i % 3)});
  data(rows);
  fitAt({1.0, 1.0}, 1.0, 1);
  ctx.parmRank = 1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(messages(), std::vector<int>{247});
  EXPECT_EQ(tb.rhoDf, 0);
  EXPECT_TRUE(zismiss(tb.rhoReduced));
}

// Every scaled residual in the flat part of the bisquare after one step:
// the sum of psi' vanishes, 479, and the standard errors are missing (not
// the full fit's).
TEST_F(RefitTest, VanishingPsiDerivativeGivesNoCovariance) {
  std::vector<FitRow> rows;
  for (int i = 0; i < 8; ++i) rows.push_back({{double(i)}, (i % 2 ? 1000.0 : -1000.0) * (1 + i)});
  data(rows);
  fitAt({0.0, 0.0}, 1.0, 1);
  ctx.maxIter = 1;
  ctx.printOn = 0;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(messages(), (std::vector<int>{184, 479}));
  EXPECT_EQ(m.stdErrValid, 0);
  EXPECT_TRUE(zismiss(ctx.parmStdErr[0]));
  EXPECT_TRUE(zismiss(ctx.parmLowerCL[0]));
  EXPECT_GE(ctx.returnCode, 4);
}

}  // namespace

namespace {

// Column x2 is nonzero only in a gross outlier, whose weight is 0 from the
// first step on: its pivot is too small in the last iteration (457), and the
// coefficients the final sweep could not take become 0 while the swept ones
// keep their values.
TEST_F(RefitTest, TooSmallPivotZeroesOnlyTheUnsweptCoefficients) {
  std::vector<FitRow> rows;
  for (int i = 0; i < 10; ++i)
    rows.push_back({{double(i), i == 9 ? 1.0 : 0.0, double(i % 3)}, 1.0 + 2.0 * i + 0.05 * ((i * 7) % 4)});
  rows[9].y = 500;
  data(rows);
  fitAt({1.0, 2.0, 0.0, 0.0}, 1.0, 3);
  ctx.printOn = 0;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(messages(), std::vector<int>{457});
  EXPECT_GE(ctx.returnCode, 4);
  EXPECT_EQ(ctx.parmEstimate[2], 0.0);
  EXPECT_EQ(ctx.parmEstimate[3], 0.0);
  EXPECT_NEAR(ctx.parmEstimate[1], 2.0, 0.05);
  EXPECT_NE(ctx.parmEstimate[0], 0.0);
}

}  // namespace

namespace {

std::vector<FitRow> lineRows() {
  std::vector<FitRow> rows;
  for (int i = 0; i < 12; ++i) rows.push_back({{double(i), double((i * 5) % 7)}, 1.0 + 2.0 * i + 0.3 * ((i * 3) % 5)});
  return rows;
}

// A weight function whose constant is not a number: the quadrature of the
// normal-theory lambda fails (95), the refit stops before iterating and the
// Rho row's sum stays missing.
TEST_F(RefitTest, FailedLambdaQuadratureLeavesTheSumMissing) {
  data(lineRows());
  fitAt({1.0, 2.0, 0.0}, 1.0, 2);
  m.weightFunction = kWfWelsch;
  m.c = std::nan("");
  ctx.asymptoticLambda = 1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(messages(), std::vector<int>{95});
  EXPECT_TRUE(zismiss(tb.rhoReduced));
  EXPECT_EQ(ctx.asymptoticLambda, 1);
}

class MmRefitTest : public RefitTest {
 public:
  MmBlock mm{};
  void SetUp() override {
    RefitTest::SetUp();
    mm = MmBlock{};
    mm.chiFunction[0] = mm.chiFunction[1] = mm.chiFunction[2] = kChiTukey;
    mm.c1 = 3.44;
    mm.asympH4 = 1;
    ctx.mmBlock = &mm;
    ctx.methodM = 0;
    ctx.methodMM = 1;
  }
};

// The MM scale marked collapsed before the refit (by an earlier test of the
// group or the null fit): no refit, no message, no reduced table, and the
// Rho row's sum missing rather than the objective of the start residuals.
TEST_F(MmRefitTest, CollapsedScaleOnEntryGivesNoSum) {
  data(lineRows());
  fitAt({1.0, 2.0, 0.0}, 1.0, 2);
  mm.scale = 1.0;
  mm.scaleCollapsed = 1;
  EXPECT_EQ(run([&] { return ztestnummm(&ctx); }), 0);
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(zismiss(tb.rhoReduced));
  EXPECT_EQ(tb.rhoDf, 1);
  EXPECT_EQ(object("ParameterEstimatesR"), nullptr);
}

// One step allowed: 186 with the limit, return code 4; the refit still
// gives its sum and covariance (H4 by default).
TEST_F(MmRefitTest, IterationLimitGives186) {
  data(lineRows());
  fitAt({1.0, 2.0, 0.0}, 1.0, 2);
  mm.scale = 1.0;
  ctx.maxIter = 1;
  ctx.printOn = 0;
  EXPECT_EQ(run([&] { return ztestnummm(&ctx); }), 1);
  EXPECT_EQ(messages(), std::vector<int>{186});
  EXPECT_GE(ctx.returnCode, 4);
  EXPECT_FALSE(zismiss(tb.rhoReduced));
  EXPECT_EQ(mm.stdErrValid, 1);
  EXPECT_GT(ctx.parmStdErr[1], 0.0);
  EXPECT_EQ(ctx.parmStdErr[2], 0.0);
}

// RN2 alone on a fit without a valid covariance: nothing is computed, 153,
// status 1 and no table.
TEST_F(RefitTest, Rn2AloneWithoutCovarianceGives153) {
  data(lineRows());
  fitAt({1.0, 2.0, 0.0}, 1.0, 2);
  m.covValid = 0;
  ctx.nTestStmts = 1;
  EffectSpec effect{};
  effect.name = namePtrs[2];
  effect.nameLen = static_cast<int32_t>(names[2].size());
  EffectSpec* list[] = {&effect};
  StmtSlot slots[3]{};
  slots[1].present = 1;
  slots[1].v.list.count = 1;
  slots[1].items = list;
  StmtNode test{};
  test.maxSlot = 2;
  test.slots = slots;
  stmtFlagSet(&test, 2);
  EXPECT_EQ(run([&] { return ztests(&ctx, &test); }), 1);
  EXPECT_EQ(messages(), std::vector<int>{153});
  EXPECT_EQ(object("Tests"), nullptr);
  EXPECT_EQ(tb.testedFlags[2], 1);
}

}  // namespace
