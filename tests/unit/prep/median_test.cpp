// zmedian and the position rule on their own: tables of small cases whose
// quartiles are the medians of the lower and upper halves (worked by hand),
// ties, and one value, which is its own quartiles; and large arrays, whose
// statistics must be the very doubles that Hoare's FIND over the whole
// array gives, checked against a sorted copy as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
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

// The reference: FIND over the whole array for each order statistic in
// turn, Q1, median, Q3, each read right after its selection.
double findStatistic(std::vector<double>& x, int32_t which) {
  const OrderPair pos = zquantpos(static_cast<int32_t>(x.size()), which);
  zfind(x.data(), static_cast<int64_t>(x.size()), pos.lo);
  const double a = x[pos.lo];
  if (pos.hi == pos.lo) return a;
  zfind(x.data(), static_cast<int64_t>(x.size()), pos.hi);
  return zquantmid(a, x[pos.hi]);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The summary's chain on one array: quartiles, then the median of the
// absolute deviations from the median, on the array as the quartiles left it.
struct Chain {
  double q[3], mad;
};
Chain byZmedian(std::vector<double> x) {
  Chain c{};
  const auto n = static_cast<int32_t>(x.size());
  zmedian(1, 1, n, x.data(), c.q);
  for (double& v : x) v = std::fabs(v - c.q[1]);
  zmedian(1, 0, n, x.data(), &c.mad);
  return c;
}
Chain byFind(std::vector<double> x) {
  Chain c{};
  for (int32_t w = 0; w < 3; ++w) c.q[w] = findStatistic(x, w);
  for (double& v : x) v = std::fabs(v - c.q[1]);
  c.mad = findStatistic(x, 1);
  return c;
}
// The statistics from a sorted copy, for arrays without a NaN.
Chain bySort(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  const auto n = static_cast<int32_t>(x.size());
  Chain c{};
  for (int32_t w = 0; w < 3; ++w) {
    const OrderPair pos = zquantpos(n, w);
    c.q[w] = zquantmid(x[pos.lo], x[pos.hi]);
  }
  for (double& v : x) v = std::fabs(v - c.q[1]);
  std::sort(x.begin(), x.end());
  const OrderPair pos = zquantpos(n, 1);
  c.mad = zquantmid(x[pos.lo], x[pos.hi]);
  return c;
}

struct LargeCase {
  const char* name;
  std::function<double(int64_t i, int64_t n, std::mt19937_64& g)> value;
  bool hasNaN;
};

bool sampled(int64_t i, int64_t n) {
  const int64_t j = (i * 8192 + n - 1) / n;
  return j * n / 8192 == i;
}

TEST(MedianTest, LargeArraysGiveFindsDoubles) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<int> small(0, 4);
  const LargeCase cases[] = {
      {"normal", [&](int64_t, int64_t, std::mt19937_64& g) { return normal(g); }, false},
      {"ascending", [](int64_t i, int64_t, std::mt19937_64&) { return static_cast<double>(i); }, false},
      {"descending", [](int64_t i, int64_t n, std::mt19937_64&) { return static_cast<double>(n - i); }, false},
      {"five values", [&](int64_t, int64_t, std::mt19937_64& g) { return static_cast<double>(small(g)); }, false},
      {"zero or one", [&](int64_t, int64_t, std::mt19937_64& g) { return static_cast<double>(small(g) < 2); }, false},
      {"all equal", [](int64_t, int64_t, std::mt19937_64&) { return 3.5; }, false},
      // A tie at the median between the exact median and its neighbours.
      {"ties at the median",
       [&](int64_t i, int64_t n, std::mt19937_64& g) { return i < n / 3 ? 0.0 : i < 2 * n / 3 ? 1.0 + normal(g) * 1e-300 : normal(g); },
       false},
      // The values at j n / 8192, where the sample is taken, far above or
      // below all others: every bracket misses.
      {"sample above the rest",
       [&](int64_t i, int64_t n, std::mt19937_64& g) { return sampled(i, n) ? 1e6 + normal(g) : normal(g); }, false},
      {"sample below the rest",
       [&](int64_t i, int64_t n, std::mt19937_64& g) { return sampled(i, n) ? -1e6 + normal(g) : normal(g); }, false},
      {"infinities in the tails",
       [&](int64_t i, int64_t, std::mt19937_64& g) { return i % 97 == 0 ? kInf : i % 89 == 0 ? -kInf : normal(g); }, false},
      // Most values +inf: the median is +inf and |inf - inf| is NaN.
      {"mostly infinite", [&](int64_t i, int64_t, std::mt19937_64& g) { return i % 3 ? kInf : normal(g); }, false},
      // Signed zeros at the quartiles and the median: equal values of other
      // bits, so only FIND's own order decides which one is read.
      {"signed zeros",
       [&](int64_t, int64_t, std::mt19937_64& g) { return small(g) < 4 ? (small(g) < 2 ? -0.0 : 0.0) : normal(g); }, false},
      {"one negative zero", [&](int64_t i, int64_t, std::mt19937_64& g) { return i == 5 ? -0.0 : normal(g); }, false},
      {"a NaN", [&](int64_t i, int64_t n, std::mt19937_64& g) { return i == n / 2 + 1 ? kNaN : normal(g); }, true},
  };
  // Every residue of n mod 4 (each quartile a single value or a pair).
  const int64_t sizes[] = {32768, 32769, 32770, 32771, 100003};
  for (const LargeCase& c : cases) {
    for (const int64_t n : sizes) {
      SCOPED_TRACE(testing::Message() << c.name << ", n = " << n);
      std::mt19937_64 g(static_cast<uint64_t>(n));
      std::vector<double> x(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i) x[static_cast<size_t>(i)] = c.value(i, n, g);
      const Chain got = byZmedian(x), want = byFind(x);
      for (int32_t w = 0; w < 3; ++w) EXPECT_TRUE(sameBits(got.q[w], want.q[w])) << w << ": " << got.q[w] << " " << want.q[w];
      EXPECT_TRUE(sameBits(got.mad, want.mad)) << got.mad << " " << want.mad;
      if (c.hasNaN) continue;
      const Chain sorted = bySort(x);
      for (int32_t w = 0; w < 3; ++w) EXPECT_EQ(got.q[w], sorted.q[w]) << w;
      if (!std::isnan(sorted.mad)) {
        EXPECT_EQ(got.mad, sorted.mad);
      }
      // The median alone, as the scales take it.
      std::vector<double> y = x;
      double m = 0;
      zmedian(1, 0, static_cast<int32_t>(n), y.data(), &m);
      EXPECT_EQ(m, sorted.q[1]);
      // -0 before +0, so that equal sorted arrays hold the same doubles.
      const auto below = [](double a, double b) { return a < b || (a == b && std::signbit(a) && !std::signbit(b)); };
      std::sort(y.begin(), y.end(), below);
      std::vector<double> z = x;
      std::sort(z.begin(), z.end(), below);
      EXPECT_TRUE(std::equal(y.begin(), y.end(), z.begin(), [](double a, double b) { return sameBits(a, b); }))
          << "the values were not kept";
    }
  }
}

}  // namespace
