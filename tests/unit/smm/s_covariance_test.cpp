// The covariance forms on hand-made final residuals and weights: H1 and H4
// agree when every weight is 1, and a Tukey fit with no residual inside c
// has no covariance.
#include <cmath>
#include <vector>

#include "numeric/basic.h"
#include "unit/smm/s_fixture.h"

namespace {

class SCovarianceTest : public SFitTest {
 protected:
  // Backing store for the three context vectors that finalFit points into. It is a member so that
  // the pointers stay valid while zscovariance reads them.
  std::vector<double> vectors;
  // Final residuals r and weights w of the rows, on scale s.
  void finalFit(const std::vector<double>& r, const std::vector<double>& w, double scale) {
    const size_t n = r.size();
    // Three runs of n values: the residuals, zeros for the work residuals, and the weights from
    // offset 2n. The assign may move the buffer, so the context pointers are set after it.
    vectors.assign(3 * n, 0.0);
    std::copy(r.begin(), r.end(), vectors.begin());
    std::copy(w.begin(), w.end(), vectors.begin() + static_cast<long>(2 * n));
    ctx.obsResidual = vectors.data();
    ctx.obsWorkResidual = vectors.data() + n;
    ctx.obsWorkWeight = vectors.data() + 2 * n;
    s.scale = scale;
  }
  // Runs the covariance step with the flag of one form set. The result is a copy, so the H1 values
  // outlive the second run on the same context.
  std::vector<double> stdErrors(int h) {
    s.asympH1 = h == 1;
    s.asympH4 = h == 4;
    EXPECT_EQ(runStep([&] {
                ctx.fitPool = hostPoolCreate(0x2000, 0x2000, 4);
                zscovariance(&ctx, 1.959963984540054, designRowOf);
              }),
              0);
    return {ctx.parmStdErr, ctx.parmStdErr + md.colCount};
  }
};

// The second regressor, 3i mod 7, runs 0, 3, 6, 2, ... and so is no linear function of i. With the
// intercept the three columns are independent.
std::vector<MRow> rows() {
  std::vector<MRow> out;
  for (int i = 0; i < 10; ++i) out.push_back({{1.0 * i, (i * 3) % 7 * 1.0}, 0.0});
  return out;
}

TEST_F(SCovarianceTest, H1AndH4AgreeWhenEveryWeightIsOne) {
  data(rows());
  layout({0.0, 0.0, 0.0}, 1.0);
  const std::vector<double> r = {0.3, -1.2, 0.8, 2.1, -0.4, 0.1, -1.9, 0.6, -0.2, 1.4};
  finalFit(r, std::vector<double>(10, 1.0), 1.3);
  const auto h1 = stdErrors(1);
  const auto h4 = stdErrors(4);
  for (size_t j = 0; j < 3; ++j) {
    EXPECT_GT(h1[j], 0.0);
    EXPECT_NEAR(h4[j], h1[j], 1e-12 * h1[j]);
    // The limits in the context come from the last run, hence h4 here and not h1.
    EXPECT_EQ(ctx.parmLowerCL[j], ctx.parmEstimate[j] - 1.959963984540054 * h4[j]);
  }
  EXPECT_EQ(s.covValid, 1);
  EXPECT_EQ(messages(), std::vector<int>{});
}

TEST_F(SCovarianceTest, NoResidualInsideTheTuningConstant) {
  data(rows());
  layout({0.0, 0.0, 0.0}, 1.0);
  std::vector<double> r;
  // Signs alternate and sizes run from 3 to 12. On scale 1 even the smallest exceeds the tuning
  // constant 2.9366.
  for (int i = 0; i < 10; ++i) r.push_back((i % 2 ? -1 : 1) * (3.0 + i));
  finalFit(r, std::vector<double>(10, 0.0), 1.0);
  stdErrors(4);
  EXPECT_EQ(messages(), std::vector<int>{79});
  EXPECT_EQ(ctx.returnCode, 4);
  EXPECT_EQ(s.covValid, 0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_TRUE(zismiss(ctx.parmStdErr[j]));
    EXPECT_TRUE(zismiss(ctx.parmLowerCL[j]));
    EXPECT_TRUE(zismiss(ctx.parmUpperCL[j]));
  }
}

}  // namespace
