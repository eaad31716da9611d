// The least absolute residuals fit on cases whose optimum is known by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numeric/l1_fit.h"

namespace {

struct L1Case {
  const char* name;
  int32_t p;
  std::vector<double> x;  // n rows of p
  std::vector<double> y;
  std::vector<double> b;  // the unique optimum
  int32_t status;
};

std::vector<double> fit(const L1Case& k, int32_t* status, std::vector<double>* r) {
  const auto n = static_cast<int32_t>(k.y.size());
  std::vector<double> b(k.p > 0 ? k.p : 1), work(zl1fitwork(n, k.p));
  std::vector<int32_t> iwork(zl1fitiwork(n, k.p));
  r->assign(n, 0.0);
  *status = zl1fit(n, k.p, k.x.data(), k.p, k.y.data(), b.data(), r->data(), work.data(), iwork.data());
  return b;
}

TEST(L1Fit, KnownOptima) {
  const L1Case cases[] = {
      // A location: the median of an odd number of values.
      {"median", 1, {1, 1, 1, 1, 1}, {3, -7, 10, 2, 100}, {3}, 0},
      // A line through four of five points: the outlier moves nothing.
      {"line with an outlier", 2, {1, 0, 1, 1, 1, 2, 1, 3, 1, 4}, {1, 3, 5, 40, 9}, {1, 2}, 0},
      // Through the origin: the weighted median of y_i / x_i by |x_i| (2, 3, 10
      // with weights 3, 1, 1).
      {"slope only", 1, {3, 1, 1}, {6, 3, 10}, {2}, 0},
      // No two independent rows.
      {"dependent rows", 2, {1, 2, 2, 4, 3, 6}, {1, 2, 3}, {}, -1},
  };
  for (const L1Case& k : cases) {
    SCOPED_TRACE(k.name);
    int32_t status = 99;
    std::vector<double> r;
    const std::vector<double> b = fit(k, &status, &r);
    ASSERT_EQ(status, k.status);
    for (size_t j = 0; j < k.b.size(); ++j) EXPECT_NEAR(b[j], k.b[j], 1e-12) << j;
    if (status != 0) continue;
    for (size_t i = 0; i < r.size(); ++i) {
      double f = 0;
      for (int32_t j = 0; j < k.p; ++j) f += k.x[i * k.p + j] * b[j];
      EXPECT_NEAR(r[i], k.y[i] - f, 1e-12) << i;
    }
  }
}

}  // namespace
