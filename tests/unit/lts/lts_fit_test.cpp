// The LTS fit on small BY groups, read back from the LTS block and the
// context: weights and standardised residuals, the intercept-only fit, the
// cutoff, aliased columns, and what one fit must not inherit from the last.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "numeric/basic.h"
#include "unit/lts/lts_fixture.h"
#include "e2e/lts_expected.h"

namespace {

using namespace ltsref;

// Columns `cols` of a reference CSV as regressors, column `yCol` as response.
void readCsv(const char* file, const std::vector<int>& cols, int yCol, std::vector<std::vector<double>>* x,
             std::vector<double>* y) {
  std::ifstream in(std::string(DURAFIT_SOURCE_DIR) + "/tests/e2e/data/" + file);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<double> cells;
    std::stringstream s(line);
    std::string c;
    while (std::getline(s, c, ',')) cells.push_back(std::stod(c));
    std::vector<double> row;
    for (int k : cols) row.push_back(cells[k]);
    x->push_back(row);
    y->push_back(cells[yCol]);
  }
}

TEST_F(LtsFitTest, WeightsAndResidualsOfReferenceFits) {
  struct Case {
    const char* ref;
    const char* file;
    std::vector<int> cols;
    int y;
  };
  const Case cases[] = {{"stackloss", "stackloss.csv", {0, 1, 2}, 3}, {"hbk", "hbk_g.csv", {0, 1, 2}, 3},
                        {"starscyg", "starscyg.csv", {0}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    readCsv(c.file, c.cols, c.y, &x, &y);
    data(x, y);
    ASSERT_EQ(fit(), 0);
    const LtsRef& r = ref(c.ref);
    const auto n = static_cast<int32_t>(y.size());
    EXPECT_EQ(lts.n, n);
    EXPECT_EQ(lts.p, static_cast<int32_t>(c.cols.size()) + 1);
    EXPECT_EQ(lts.h, r.h);
    EXPECT_EQ(lts.cutoff, 3.0);
    EXPECT_NEAR(lts.sLts, r.sLts, 1e-9 * r.sLts);
    EXPECT_EQ(lts.sLts, lts.rawScale * lts.factor);
    EXPECT_NEAR(lts.wScale, r.wScale, 1e-9 * r.wScale);
    EXPECT_EQ(ctx.scale, lts.wScale);
    EXPECT_EQ(fitStatus(), "Converged   ");
    std::vector<double> want(n, 1.0);
    for (int o : r.outliers) want[o - 1] = 0.0;
    EXPECT_EQ(weights(), want);
    for (int32_t i = 0; i < n; ++i) {
      double fitted = lts.bestCoef[0];
      for (size_t j = 0; j < c.cols.size(); ++j) fitted += lts.bestCoef[j + 1] * x[i][j];
      EXPECT_NEAR(lts.stdResiduals[i], (y[i] - fitted) / lts.wScale, 1e-9 * (1 + std::fabs(lts.stdResiduals[i])));
      // The data rows: design values in parameter order, response last.
      EXPECT_EQ(lts.dataRows[static_cast<size_t>(i) * (c.cols.size() + 2) + c.cols.size() + 1], y[i]);
    }
    for (size_t j = 0; j <= c.cols.size(); ++j) EXPECT_EQ(ctx.parmEstimate[j], lts.bestCoef[j]);
    // The best h-subset: h distinct observations.
    std::vector<int32_t> best(lts.bestSubset, lts.bestSubset + lts.h);
    std::sort(best.begin(), best.end());
    EXPECT_EQ(std::adjacent_find(best.begin(), best.end()), best.end());
    EXPECT_GE(best.front(), 0);
    EXPECT_LT(best.back(), n);
  }
}

TEST_F(LtsFitTest, InterceptOnlyFit) {
  data({{}, {}, {}, {}, {}}, {1, 2, 3, 4, 100});
  ASSERT_EQ(fit(), 0);
  EXPECT_EQ(weights(), (std::vector<double>{1, 1, 1, 1, 0}));
  EXPECT_EQ(ctx.parmEstimate[0], 2.5);
  EXPECT_EQ(lts.h, 4);
  EXPECT_NEAR(lts.factor, kFactorN5H4, 1e-15);
  const double scale = kFactorN5H4 * std::sqrt(1.25);
  EXPECT_NEAR(ctx.scale, scale, 1e-15);
  EXPECT_NEAR(lts.stdResiduals[4], 97.5 / scale, 1e-12);
  EXPECT_EQ(fitStatus(), "Converged   ");
  // The location-scale path writes neither the raw scales nor n and p.
  EXPECT_EQ(lts.n, 0);
  EXPECT_EQ(lts.p, 0);
  EXPECT_EQ(lts.rawScale, 0);
  EXPECT_EQ(lts.sLts, 0);
}

// What one fit leaves must not show in the next: an intercept-only fit after
// a regression fit, and EXACT in every fit even after the driver cleared the
// collapse flag.
TEST_F(LtsFitTest, EachFitStartsFromAClearBlock) {
  std::vector<std::vector<double>> x;
  std::vector<double> y;
  readCsv("stackloss.csv", {0, 1, 2}, 3, &x, &y);
  data(x, y);
  ASSERT_EQ(fit(), 0);
  ASSERT_GT(lts.wScale, 0);
  data(std::vector<std::vector<double>>(5), {1, 2, 3, 4, 100});
  ASSERT_EQ(fit(), 0);
  EXPECT_EQ(lts.n, 0);
  EXPECT_EQ(lts.p, 0);
  EXPECT_EQ(lts.sLts, 0);
  EXPECT_EQ(lts.wScale, 0);
  EXPECT_EQ(lts.rawScale, 0);
  EXPECT_EQ(lts.subsetsDrawn, 0);

  data(x, y);
  lts.exact = 1;
  for (int group = 0; group < 2; ++group) {
    lts.scaleCollapsed = 0;  // what the driver does after a collapsed fit
    EXPECT_EQ(fit(), -3) << "group " << group;
    EXPECT_GT(lts.wScale, 0);
  }
}

TEST_F(LtsFitTest, CutoffOption) {
  struct Case {
    double given, used;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{-1, 3},    {0, 3},   {-2.5, 3},   {zmissing(), 3}, {std::nan(""), 3},
                        {inf, 3},   {-inf, 3}, {2.5, 2.5}, {1e-300, 1e-300}};
  std::vector<std::vector<double>> x;
  std::vector<double> y;
  readCsv("stackloss.csv", {0, 1}, 3, &x, &y);
  for (const Case& c : cases) {
    data(x, y);
    ctx.cutoff = c.given;
    fit();
    EXPECT_EQ(lts.cutoff, c.used) << c.given;
  }
  // The kept weights are those of the weighted scale, |z| < cutoff strictly.
  data(x, y);
  ctx.cutoff = 2.5;
  ASSERT_EQ(fit(), 0);
  for (int32_t i = 0; i < ctx.nObsUsed; ++i)
    EXPECT_EQ(lts.weights[i], std::fabs(lts.stdResiduals[i]) < 2.5 ? 1.0 : 0.0) << i;
}

// A cutoff that keeps no observation for the weighted scale: warning 216 and
// the LTS scale in its place.
TEST_F(LtsFitTest, TooFewKeptForTheWeightedScale) {
  std::vector<std::vector<double>> x;
  std::vector<double> y;
  readCsv("stackloss.csv", {0, 1}, 3, &x, &y);
  data(x, y);
  ctx.cutoff = 1e-300;
  ASSERT_EQ(fit(), 0);
  EXPECT_EQ(messages(), std::vector<int>{216});
  EXPECT_EQ(lts.wScale, lts.sLts);
  EXPECT_EQ(ctx.returnCode, 4);
}

// An aliased column between two estimable ones: estimate 0, and its
// neighbours the coefficients of the fit without it.
TEST_F(LtsFitTest, AliasedColumnGetsZero) {
  std::vector<std::vector<double>> x, x3;
  std::vector<double> y;
  readCsv("stackloss.csv", {0, 1}, 3, &x, &y);
  data(x, y);
  ASSERT_EQ(fit(), 0);
  const std::vector<double> without(ctx.parmEstimate, ctx.parmEstimate + 3);
  for (const auto& r : x) x3.push_back({r[0], 2 * r[0], r[1]});
  data(x3, y);
  map = {0, 1, -1, 2};
  ctx.parmRank = 3;
  ASSERT_EQ(fit(), 0);
  EXPECT_EQ(ctx.parmEstimate[0], without[0]);
  EXPECT_EQ(ctx.parmEstimate[1], without[1]);
  EXPECT_EQ(ctx.parmEstimate[2], 0.0);
  EXPECT_EQ(ctx.parmEstimate[3], without[2]);
}

}  // namespace
