// zgoodfitm on small groups whose fit is set by hand: the objective handed
// to the tests, the missing AICR of a flat psi, and the null fits that fail.
#include <gtest/gtest.h>

#include <cmath>

#include "fitmeasures/fit_measures.h"
#include "frame/fit/fit.h"
#include "mest/weight_functions.h"
#include "numeric/basic.h"
#include "unit/fitmeasures/fit_fixture.h"

namespace {

class GoodFitTest : public FitGroupTest {
 public:
  // The fit: residuals y - 0 at scale sigma, the weights of those residuals.
  void fitAt(double sigma) {
    m.scale = sigma;
    ctx.parmRank = md.colCount;
    for (int32_t i = 0; i < ctx.nObsUsed; ++i) {
      double y;
      std::memcpy(&y, rowBytes.data() + static_cast<size_t>(i) * ctx.slotCount * 16 + 16 * md.effectCount, 8);
      residuals[i] = y;
      weights[i] = zmwgt(&ctx, y / sigma);
    }
  }
  double objective() const {
    double s = 0;
    for (int32_t i = 0; i < ctx.nObsUsed; ++i) s += zmrho(&ctx, residuals[i] / m.scale);
    return s;
  }
  int32_t run() {
    int32_t rc = 0;
    inStep([&] { rc = zgoodfitm(&ctx); });
    return rc;
  }
};

std::vector<FitRow> rowsOf(const std::vector<double>& ys) {
  std::vector<FitRow> rows;
  for (double y : ys) rows.push_back({{}, y});
  return rows;
}

// Every scaled residual in the flat part of the bisquare: psi and psi' vanish,
// so AICR is missing while the others stay finite.
TEST_F(GoodFitTest, FlatPsiGivesMissingAicr) {
  data(rowsOf({100, -120, 150, -90, 110, 130, -140, 95}));
  fitAt(1.0);
  ctx.nTestStmts = 1;
  const double full = objective();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(tb.rhoFull, full);
  EXPECT_TRUE(zismiss(m.aicr));
  EXPECT_TRUE(std::isfinite(m.rSquare));
  EXPECT_DOUBLE_EQ(m.bicr, 2 * full + std::log(8.0));
  EXPECT_DOUBLE_EQ(m.deviance, 2 * full);
  ASSERT_NE(object("GoodFit"), nullptr);
  EXPECT_TRUE((*object("GoodFit"))["rows"][1][1].is_string());
}

// A null fit that cannot go on leaves no table and no statistic, but the
// tests still find the full objective.
TEST_F(GoodFitTest, FailedNullFitsLeaveNoTable) {
  const struct {
    const char* label;
    std::vector<double> y;
    bool fixed;
    double sigma, c;
    int message;
  } cases[] = {
      // Every start residual far beyond c at the fixed scale: zero weights.
      {"fixed scale, zero weights", {1000, -1000, 1000, -1000, 1000, -1000}, true, 1e-3, 4.685, 335},
      // |y - mean| is 1 everywhere and the median scale makes each u 0.6745,
      // beyond c = 0.01.
      {"estimated scale, zero weights", {1, -1, 1, -1, 1, -1}, false, 1.0, 0.01, 336},
      // The location reaches the common value and the median scale collapses.
      {"collapsed null scale", {5, 5, 5, 5, 5, 5, 5, 100}, false, 1.0, 4.685, 78},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    m.fixedScale = c.fixed;
    m.c = c.c;
    data(rowsOf(c.y));
    fitAt(c.sigma);
    ctx.nTestStmts = 2;
    m.rSquare = -7;
    const double full = objective();
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(messages(), std::vector<int>{c.message});
    EXPECT_EQ(object("GoodFit"), nullptr);
    EXPECT_EQ(tb.rhoFull, full);
    EXPECT_EQ(m.rSquare, -7);
    EXPECT_EQ(ctx.returnCode >= 4, c.message == 78);
    TearDown();
  }
}

// NOGOODFIT with TEST statements: only the objective, the fit's residuals
// untouched.
TEST_F(GoodFitTest, WithoutTheTableOnlyTheObjective) {
  data(rowsOf({1, 2, 4, 3, 5, 9}));
  fitAt(2.0);
  ctx.goodFitOn = 0;
  ctx.nTestStmts = 1;
  m.rSquare = -7;
  const std::vector<double> before = residuals;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(tb.rhoFull, objective());
  EXPECT_EQ(m.rSquare, -7);
  EXPECT_EQ(residuals, before);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(object("GoodFit"), nullptr);
}

}  // namespace
