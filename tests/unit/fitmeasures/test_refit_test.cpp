// ztestnumm on small groups with the fit set by hand: the vanishing
// convergence divisor, a test that removes no estimable parameter, and a
// reduced covariance that cannot be formed.
#include <gtest/gtest.h>

#include <cmath>

#include "fitmeasures/tests.h"
#include "frame/fit/fit.h"
#include "mest/weight_functions.h"
#include "numeric/basic.h"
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
  int32_t run() {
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
      rc = ztestnumm(&ctx);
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
