// zsrefine on kept rows laid out by hand (the M fixture's rows, an
// intercept and numeric regressors): its end messages and fit status, the
// iteration limit of 0, zero weights, a scale that collapses inside the
// scale step and estimates that vanish.
#include <cmath>
#include <vector>

#include "unit/smm/s_fixture.h"

namespace {

using SRefineTest = SFitTest;

std::vector<MRow> lineWithOutliers() {
  std::vector<MRow> rows;
  for (int i = 0; i < 12; ++i) {
    const double x = i;
    double y = 2 + 0.5 * x + ((i * 7) % 5 - 2) * 0.1;
    if (i == 3 || i == 9) y += 8;
    rows.push_back({{x}, y});
  }
  return rows;
}

// From a rough start the refinement converges (note 724/215, label 171)
// to a fixed point: the scale solves the scale equation at the final
// residuals, and the outliers have weight 0. The same through the stores.
TEST_F(SRefineTest, ConvergesToTheScaleEquationsSolution) {
  for (int32_t perBlock : {0, 5}) {
    SCOPED_TRACE(perBlock);
    data(lineWithOutliers());
    if (perBlock) {
      blockSize = perBlock;
      ctx.rowsInMemory = 0;
    }
    layout({2.3, 0.2}, 1.0);
    refine();
    EXPECT_EQ(messages(), std::vector<int>{215});
    EXPECT_EQ(fitStatus(), "Converged   ");
    const double scale = s.refinedScale;
    EXPECT_NEAR(chiSum(scale) / (12 - 2) / kBeta, 1.0, 1e-10);
    EXPECT_EQ(ctx.obsWorkWeight[3], 0.0);
    EXPECT_EQ(ctx.obsWorkWeight[9], 0.0);
    EXPECT_GT(ctx.obsWorkWeight[0], 0.0);
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(ctx.obsResidual[i], ctx.obsWorkResidual[i]);
    EXPECT_EQ(s.scaleCollapsed, 0);
    start(vorn::HostOptions{});
    ctx.rowStore = nullptr;
  }
}

// The end message and status: an iteration limit of 0 runs no iteration
// (zero weights, Q = 0, the start scale kept); a fit that meets its
// coefficient criterion in the last allowed iteration still reports the
// limit; a final criterion that is not met gives 724/213 with the value and
// its bound.
TEST_F(SRefineTest, EndMessagesAndStatus) {
  struct Case {
    int32_t maxIter;
    double convCoef, bound;
    std::vector<int> messages;
    const char* status;
  };
  const Case cases[] = {
      {0, 1e-8, 1e-4, {214}, "Iter Limit  "},
      {1, 1e10, 1e-4, {214}, "Iter Limit  "},
      {1000, 1e10, -1.0, {213}, "Questionable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxIter);
    data(lineWithOutliers());
    layout({2.3, 0.2}, 1.5);
    ctx.maxIter = c.maxIter;
    ctx.convCoef = c.convCoef;
    ctx.fitLowerBound = c.bound;
    refine();
    EXPECT_EQ(messages(), c.messages);
    EXPECT_EQ(fitStatus(), c.status);
    EXPECT_EQ(ctx.returnCode, 4);
    const auto& m = step()["messages"][0];
    if (c.messages[0] == 214) {
      EXPECT_EQ(m["args"][0], c.maxIter);
    }
    if (c.messages[0] == 213) {
      EXPECT_EQ(m["args"][0].get<double>(), s.finalCrit);
      EXPECT_EQ(m["args"][1].get<double>(), -1.0);
    }
    if (c.maxIter == 0) {
      EXPECT_EQ(s.refinedScale, 1.5);
      EXPECT_EQ(ctx.parmEstimate[0], 2.3);
      for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(ctx.obsWorkWeight[i], 0.0);
      // The start residual of row 0 on the standardised regressor.
      EXPECT_DOUBLE_EQ(ctx.obsResidual[0], 2 + (0 - 2) * 0.1 - (2.3 + 0.2 * (0 - location[1]) / scale[1]));
    }
    start(vorn::HostOptions{});
    ctx.returnCode = 0;
  }
}

// A start scale so small that every weight is 0: no pivot is swept, the
// step is 0 and the coefficient criterion is met in the first iteration.
TEST_F(SRefineTest, ZeroWeightsGiveAZeroStep) {
  data(lineWithOutliers());
  layout({2.3, 0.2}, 1e-6);
  refine();
  EXPECT_EQ(ctx.parmEstimate[0], 2.3);
  EXPECT_EQ(ctx.parmEstimate[1], 0.2);
  // The weights of the residual pass use the start scale: still all 0, so
  // Q = 0 and the fit counts as converged.
  EXPECT_EQ(messages(), std::vector<int>{215});
  EXPECT_EQ(ctx.obsWorkWeight[0], 0.0);
}

// Ten of twelve points on a line and a start on it: the weighted step
// keeps the line, the scale of its residuals collapses inside the scale
// step, and the refinement returns at once: no end message, FitStatus and
// the refined scale untouched, the residuals of the last pass kept.
TEST_F(SRefineTest, CollapseInTheScaleStepReturnsAtOnce) {
  std::vector<MRow> rows;
  for (int i = 0; i < 12; ++i) rows.push_back({{1.0 * i}, 1 + 2.0 * i + (i == 4 || i == 7 ? 30 : 0)});
  data(rows);
  layout({1 + 2.0 * location[1], 2.0 * scale[1]}, 1.0);
  refine();
  EXPECT_EQ(messages(), std::vector<int>{78});
  EXPECT_EQ(ctx.returnCode, 4);
  EXPECT_EQ(s.scaleCollapsed, 1);
  EXPECT_EQ(fitStatus(), std::string(12, ' '));
  EXPECT_EQ(s.refinedScale, -7.0);
  EXPECT_NEAR(ctx.obsResidual[4], 30.0, 1e-12);
  EXPECT_NEAR(ctx.obsResidual[0], 0.0, 1e-12);
}

// An intercept-only refit of a response symmetric about 0 from the start 0:
// the weighted step is exactly 0, the estimates vanish (724/78, collapse
// flag) and the final stage still ends with its message and status.
TEST_F(SRefineTest, VanishingEstimatesCollapseButFinish) {
  std::vector<MRow> rows;
  for (double v : {-1.0, 1.0, -2.0, 2.0, -0.5, 0.5, -3.0, 3.0}) rows.push_back({{}, v});
  data(rows);
  layout({0.0}, 1.0);
  refine();
  EXPECT_EQ(ctx.parmEstimate[0], 0.0);
  EXPECT_EQ(messages(), (std::vector<int>{78, 215}));
  EXPECT_EQ(s.scaleCollapsed, 1);
  EXPECT_EQ(fitStatus(), "Converged   ");
  EXPECT_GT(s.refinedScale, 0.0);
}

}  // namespace

namespace {

// One iteration from statuses left at '1' by the least-squares pass: the
// step is the weighted least-squares step with the start weights, so the
// new residuals are orthogonal, under those weights, to every column.
TEST_F(SRefineTest, OneIterationIsTheWeightedLeastSquaresStep) {
  data(lineWithOutliers());
  const double b0 = 2.3, b1 = 0.2, s0 = 1.5;
  layout({b0, b1}, s0);
  ctx.maxIter = 1;
  refine();
  double e0 = 0, e1 = 0, size = 0;
  for (int32_t i = 0; i < 12; ++i) {
    const double x = (i - location[1]) / scale[1];
    const double y = ctx.obsResidual[i] + ctx.parmEstimate[0] + ctx.parmEstimate[1] * x;
    const double u = (y - b0 - b1 * x) / s0 / 2.9366;
    const double w = std::fabs(u) < 1 ? (1 - u * u) * (1 - u * u) : 0.0;
    e0 += w * ctx.obsResidual[i];
    e1 += w * ctx.obsResidual[i] * x;
    size += w * std::fabs(y) * (1 + std::fabs(x));
  }
  EXPECT_NEAR(e0, 0.0, 1e-13 * size);
  EXPECT_NEAR(e1, 0.0, 1e-13 * size);
}

}  // namespace
