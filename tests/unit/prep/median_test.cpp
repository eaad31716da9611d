// zmedian and the position rule on their own: tables of small cases whose
// quartiles are the medians of the lower and upper halves (worked by hand),
// ties, and one value, which is its own quartiles.
#include <gtest/gtest.h>

#include <vector>

#include "frame/tables/quantiles.h"

namespace {

struct Case {
  const char* name;
  std::vector<double> x;
  double q1, median, q3;
};

TEST(MedianTest, QuartilesByThePositionRule) {
  const Case cases[] = {
      {"one value", {4.5}, 4.5, 4.5, 4.5},
      {"two values", {9, 3}, 3, 6, 9},
      {"three values", {3, 1, 2}, 1, 2, 3},
      {"one to five", {5, 1, 4, 2, 3}, 1.5, 3, 4.5},
      {"one to seven", {7, 6, 5, 4, 3, 2, 1}, 2, 4, 6},
      {"one to eight", {2, 8, 4, 6, 1, 7, 3, 5}, 2.5, 4.5, 6.5},
      {"all equal", {2, 2, 2, 2}, 2, 2, 2},
      {"ties across the halves", {1, 5, 5, 5, 9, 5}, 5, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x = c.x;
    double out[3] = {-1, -1, -1};
    zmedian(1, 1, static_cast<int32_t>(x.size()), x.data(), out);
    // Averages of two exact values: exact in binary.
    EXPECT_EQ(out[0], c.q1);
    EXPECT_EQ(out[1], c.median);
    EXPECT_EQ(out[2], c.q3);
    std::vector<double> y = c.x;
    double m = -1;
    zmedian(1, 0, static_cast<int32_t>(y.size()), y.data(), &m);
    EXPECT_EQ(m, c.median);
  }
}

TEST(MedianTest, MedianOnlyWithTheQuartileSwitchOff) {
  std::vector<double> even = {4, 1, 3, 2}, odd = {3, 1, 2};
  double m = 0;
  zmedian(1, 0, 4, even.data(), &m);
  EXPECT_EQ(m, 2.5);
  zmedian(1, 0, 3, odd.data(), &m);
  EXPECT_EQ(m, 2.0);
}

TEST(MedianTest, OneValueHasZeroAbsoluteDeviation) {
  std::vector<double> x = {7.25};
  double q[3];
  zmedian(1, 1, 1, x.data(), q);
  std::vector<double> d = {x[0] - q[1]};
  double mad = -1;
  zmedian(1, 0, 1, d.data(), &mad);
  EXPECT_EQ(mad, 0.0);
}

}  // namespace
