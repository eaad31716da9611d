// zfwls on small groups with outlier weights set by hand: the observations
// it drops, the scale's divisor, a negative swept SSE, NOINT and too few
// observations.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "frame/fit/fit.h"
#include "numeric/basic.h"
#include "unit/fitmeasures/fit_fixture.h"

namespace {

struct ExpectedLs {
  const char* name;
  std::vector<double> estimates, stdErrs;
  double scale;
};
const ExpectedLs kLs[] = {
#include "../../e2e/data/fwls_expected.inc"
};

std::vector<FitRow> stackloss() {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../../e2e/data/stackloss.csv");
  std::string line;
  std::getline(in, line);
  std::vector<FitRow> rows;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::stringstream s(line);
    double v[4];
    char comma;
    s >> v[0] >> comma >> v[1] >> comma >> v[2] >> comma >> v[3];
    rows.push_back({{v[0], v[1], v[2]}, v[3]});
  }
  return rows;
}

// Weighted least squares by Gaussian elimination on the normal equations
// over the columns from `first` on (design row 1, x...).
std::vector<double> wls(const std::vector<FitRow>& rows, const std::vector<double>& w, size_t first = 0) {
  const size_t p = rows[0].x.size() + 1 - first;
  std::vector<std::vector<double>> a(p, std::vector<double>(p + 1, 0.0));
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<double> x{1.0};
    x.insert(x.end(), rows[i].x.begin(), rows[i].x.end());
    x.erase(x.begin(), x.begin() + static_cast<long>(first));
    for (size_t r = 0; r < p; ++r) {
      for (size_t c = 0; c < p; ++c) a[r][c] += w[i] * x[r] * x[c];
      a[r][p] += w[i] * x[r] * rows[i].y;
    }
  }
  for (size_t k = 0; k < p; ++k)
    for (size_t r = k + 1; r < p; ++r) {
      const double f = a[r][k] / a[k][k];
      for (size_t c = k; c <= p; ++c) a[r][c] -= f * a[k][c];
    }
  std::vector<double> b(p);
  for (size_t k = p; k-- > 0;) {
    double s = a[k][p];
    for (size_t c = k + 1; c < p; ++c) s -= a[k][c] * b[c];
    b[k] = s / a[k][k];
  }
  return b;
}

class FwlsTest : public FitGroupTest {
 public:
  int32_t run() {
    return inStep([&] {
      ctx.parmMap = static_cast<int32_t*>(zfitalloc(&ctx, 4 * md.colCount));
      ctx.scaleDF = 1.0;
      zfwls(&ctx);
    });
  }
  const nlohmann::json& rows() { return (*object("ParameterEstimatesF"))["rows"]; }
};

// Outlier weight 0 drops an observation altogether; any other value, a
// missing one too, keeps it with its own weight.
TEST_F(FwlsTest, OutliersDropOut) {
  const auto data0 = stackloss();
  data(data0);
  outliers.assign(data0.size(), 1.0);
  outliers[3] = outliers[20] = 0.0;
  outliers[7] = zmissing();
  outliers[9] = 0.5;
  ctx.outlierWeight = outliers.data();
  ctx.diagSummaryOn = 1;
  EXPECT_EQ(run(), 0);
  const ExpectedLs& want = kLs[1];  // lm without observations 4 and 21
  ASSERT_STREQ(want.name, "without 4 and 21");
  ASSERT_NE(object("ParameterEstimatesF"), nullptr);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(rows()[k][2].get<double>(), want.estimates[k], 1e-8 * std::fabs(want.estimates[k])) << k;
    EXPECT_NEAR(rows()[k][3].get<double>(), want.stdErrs[k], 1e-8 * want.stdErrs[k]) << k;
  }
  EXPECT_NEAR(rows()[4][2].get<double>(), want.scale, 1e-8 * want.scale);
  EXPECT_EQ(rows()[4][1], 1);
}

// W <= k + 1: the divisor is 1. Four observations of weight 0.5 (W = 2)
// and two parameters.
TEST_F(FwlsTest, SmallWeightSumDividesByOne) {
  const std::vector<FitRow> r{{{1}, 1.0, 0.5}, {{2}, 2.5, 0.5}, {{3}, 2.5, 0.5}, {{4}, 4.5, 0.5}};
  withWeight = true;
  data(r);
  EXPECT_EQ(run(), 0);
  const std::vector<double> b = wls(r, {0.5, 0.5, 0.5, 0.5});
  double sse = 0;
  for (const FitRow& o : r) sse += 0.5 * std::pow(o.y - b[0] - b[1] * o.x[0], 2);
  EXPECT_NEAR(rows()[0][2].get<double>(), b[0], 1e-12);
  EXPECT_NEAR(rows()[1][2].get<double>(), b[1], 1e-12);
  EXPECT_NEAR(rows()[2][2].get<double>(), std::sqrt(sse), 1e-12);
}

// A negative weight that outweighs the rest turns the swept SSE negative:
// scale 0, every StdErr 0, both limits at the estimate, no chi-square.
TEST_F(FwlsTest, NegativeSseGivesScaleZero) {
  const std::vector<FitRow> r{{{1}, 1.0, 1}, {{2}, 2.0, 1}, {{3}, 3.5, 1}, {{4}, 4.0, 1}, {{2.5}, 9.0, -0.2}};
  withWeight = true;
  data(r);
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(rows().size(), 3u);
  EXPECT_EQ(rows()[2][2].get<double>(), 0.0);
  for (int k = 0; k < 2; ++k) {
    const auto& row = rows()[k];
    EXPECT_EQ(row[3].get<double>(), 0.0);
    EXPECT_EQ(row[4], row[2]);
    EXPECT_EQ(row[5], row[2]);
    EXPECT_EQ(row[6], ".");
    EXPECT_EQ(row[7], ".");
  }
}

// NOINT: the intercept column is neither swept nor shown.
TEST_F(FwlsTest, NoInterceptFitsTheOtherColumns) {
  const auto r = stackloss();
  data(r);
  ctx.noInt = 1;
  EXPECT_EQ(run(), 0);
  const std::vector<double> b = wls(r, std::vector<double>(r.size(), 1.0), 1);
  ASSERT_EQ(rows().size(), 4u);
  EXPECT_EQ(rows()[0][0], "x1");
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(rows()[k][2].get<double>(), b[k], 1e-8 * std::fabs(b[k])) << k;
  EXPECT_EQ(ctx.parmMap[0], -1);
  EXPECT_EQ(ctx.parmMap[3], 2);
}

// As many kept parameters as observations: 724/37 and the step ends with 1012.
TEST_F(FwlsTest, TooFewObservationsEndTheStep) {
  data({{{1}, 1.0}, {{2}, 3.0}});
  EXPECT_EQ(run(), 1012);
  EXPECT_EQ(messages(), std::vector<int>{37});
}

}  // namespace
