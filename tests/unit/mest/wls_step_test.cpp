// The weighted least-squares step the reweighting fits share: its step is the
// weighted least-squares solution (hand-computed: y on 1, x with weights
// 1, 2, 1, 1/2 gives 49/34 + 31/34 x, weighted residual sum of squares
// 101/34), a pivot it cannot take is named, and a status left from an earlier
// sweep does not take a pivot back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mest/wls_step.h"
#include "support/host_fixture.h"

namespace {

struct Rows {
  std::vector<std::vector<double>> x;
  std::vector<double> y, w;
};

class WlsStepTest : public HostTest {
 public:
  std::vector<double> a, g, work;
  std::string status;
  std::vector<int32_t> map;

  WlsSystem system(int32_t p) {
    a.assign(zpacksize(p + 1), 0.0);
    g.assign(p + 1, 0.0);
    work.assign(p + 1, 0.0);
    status.assign(p + 1, '0');
    map.assign(p, 0);
    return WlsSystem{a.data(), g.data(), status.data(), work.data(), map.data(), p, 1e-12};
  }
  int32_t solve(const WlsSystem& s, const Rows& rows, WlsForm form) {
    zwlszero(s);
    for (size_t i = 0; i < rows.y.size(); ++i) zwlsadd(s, rows.x[i].data(), rows.w[i], rows.y[i], form);
    zwlscomplete(s);
    return zwlssweep(s);
  }
};

const Rows kLine{{{1, 0}, {1, 1}, {1, 2}, {1, 3}}, {1, 3, 2, 5}, {1, 2, 1, 0.5}};

TEST_F(WlsStepTest, StepIsTheWeightedLeastSquaresSolutionInEveryForm) {
  for (WlsForm form : {WlsForm::kFit, WlsForm::kAllColumns, WlsForm::kRefit}) {
    SCOPED_TRACE(static_cast<int>(form));
    const WlsSystem s = system(2);
    zwlsfresh(s, false);
    // The response as the residual of a zero start: the step is the fit.
    const double swept = [&] {
      zwlszero(s);
      double yy = 0.0;
      for (size_t i = 0; i < kLine.y.size(); ++i) {
        zwlsadd(s, kLine.x[i].data(), kLine.w[i], kLine.y[i], form);
        yy += kLine.w[i] * kLine.y[i] * kLine.y[i];
      }
      zwlscomplete(s);
      zwlsstep(s)[2] = yy;
      EXPECT_EQ(zwlssweep(s), 0);
      return zwlsstep(s)[2];
    }();
    EXPECT_EQ(status.substr(0, 2), "11");
    EXPECT_NEAR(zwlsstep(s)[0], 49.0 / 34.0, 1e-14);
    EXPECT_NEAR(zwlsstep(s)[1], 31.0 / 34.0, 1e-14);
    EXPECT_NEAR(swept, 101.0 / 34.0, 1e-13);
    // The tolerances are SINGULAR times the diagonal, at least 1/16 of it.
    EXPECT_DOUBLE_EQ(g[0], 1e-12 * 4.5);
    std::vector<double> b{10.0, 20.0};
    zwlsapply(s, b.data());
    EXPECT_NEAR(b[0], 10.0 + 49.0 / 34.0, 1e-13);
  }
}

TEST_F(WlsStepTest, APivotItCannotTakeIsNamedAndKeepsItsStatus) {
  // The third column repeats the second: once the second is swept, the
  // third's diagonal is 0.
  const Rows dup{{{1, 0, 0}, {1, 1, 1}, {1, 2, 2}, {1, 3, 3}}, {1, 3, 2, 5}, {1, 2, 1, 0.5}};
  const WlsSystem s = system(3);
  zwlsfresh(s, false);
  EXPECT_EQ(solve(s, dup, WlsForm::kFit), 3);
  EXPECT_EQ(status.substr(0, 3), "110");
  EXPECT_NEAR(zwlsstep(s)[0], 49.0 / 34.0, 1e-13);
}

TEST_F(WlsStepTest, AMarkedPivotIsLeftAndAnEarlierStatusDoesNotUndoAPivot) {
  const WlsSystem s = system(2);
  zwlsfresh(s, true);  // NOINT: the intercept column stays out
  EXPECT_EQ(status.substr(0, 2), "*0");
  solve(s, kLine, WlsForm::kFit);
  EXPECT_EQ(status.substr(0, 2), "*1");
  // A second step on the statuses the first left: the same solution, not
  // the matrix swept back.
  const double first = zwlsstep(s)[1];
  solve(s, kLine, WlsForm::kFit);
  EXPECT_EQ(status.substr(0, 2), "*1");
  EXPECT_EQ(zwlsstep(s)[1], first);
  // Through the origin: sum w x y / sum w x^2 = 17.5 / 10.5.
  EXPECT_NEAR(first, 17.5 / 10.5, 1e-14);
}

// A model without an aliased column takes the fast path (on AVX2 machines
// four products a vector); its sums must be those of the general loop,
// which adds the same products one by one, to the last bit. The general
// loop runs here on the same rows with one more, aliased, column; orders up
// to 13 take every remainder of the vector width.
TEST_F(WlsStepTest, FastPathAddsTheSameProductsAsTheGeneralLoop) {
  for (int32_t p = 1; p <= 13; ++p) {
    for (WlsForm form : {WlsForm::kFit, WlsForm::kRefit}) {
      SCOPED_TRACE(std::to_string(p) + " " + std::to_string(static_cast<int>(form)));
      std::vector<std::vector<double>> x(7, std::vector<double>(p + 1));
      for (size_t i = 0; i < x.size(); ++i)
        for (int32_t j = 0; j <= p; ++j) x[i][j] = (1.0 + 0.37 * j) / (1.0 + i) - 0.1 * (i * j % 5) + 1e-9 * j;
      auto sums = [&](int32_t order, bool aliasLast) {
        const WlsSystem s = system(order);
        if (aliasLast) map[order - 1] = -1;
        zwlszero(s);
        for (size_t i = 0; i < x.size(); ++i) zwlsadd(s, x[i].data(), 0.3 + 0.2 * i, 1.0 / (2.0 + i), form);
        std::vector<double> out;
        for (int32_t j = 0; j < p; ++j)
          for (int32_t l = 0; l <= j; ++l) out.push_back(a[zpacksize(j) + l]);
        out.insert(out.end(), g.begin(), g.begin() + p);
        return out;
      };
      const std::vector<double> fast = sums(p, false), general = sums(p + 1, true);
      ASSERT_EQ(fast.size(), general.size());
      EXPECT_EQ(std::memcmp(fast.data(), general.data(), fast.size() * sizeof(double)), 0);
    }
  }
}

}  // namespace
