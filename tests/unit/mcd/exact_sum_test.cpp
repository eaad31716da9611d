// The exact running sum: sums that plain addition gets wrong, rounding ties
// and values taken out again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mcd/exact_sum.h"

namespace {

// Values are added to or taken from an exact accumulator by a sign of 1 or -1, and rounding
// happens only when the result is read. The accumulator must be cleared before its first use;
// reading it leaves it ready for more values.
double sumOf(const std::vector<double>& v) {
  ExactSum s;
  zexactclear(&s);
  for (double x : v) zexactadd(&s, x, 1);
  return zexactround(&s);
}

TEST(ExactSum, RoundsTheExactSumOnce) {
  const double two53 = 9007199254740992.0;
  struct Case {
    const char* what;
    std::vector<double> values;
    double sum;
  };
  // Doubles just above 2^53 are 2 apart, so 2^53 + 1 is a tie and goes down to the even neighbour,
  // while 2^53 + 3 goes up to 2^53 + 4. Adding 2^-60 breaks the first tie upwards.
  const Case cases[] = {
      {"cancellation", {1e16, 1.0, -1e16}, 1.0},
      {"order does not matter", {-1e16, 1e16, 1.0}, 1.0},
      {"a tie goes to even", {two53, 1.0}, two53},
      {"a tie goes to even, upwards", {two53, 3.0}, two53 + 4.0},
      {"below the tie the sticky bits decide", {two53, 1.0, std::ldexp(1.0, -60)}, two53 + 2.0},
      {"negative (left to right gives -0.6000000000000001)", {-0.1, -0.2, -0.3}, -0.6},
      {"tiny against huge", {1e308, 1e-308, -1e308}, 1e-308},
      {"empty", {}, 0.0},
      {"many tenths", std::vector<double>(10, 0.1), 1.0},
  };
  for (const Case& c : cases) EXPECT_EQ(sumOf(c.values), c.sum) << c.what;
}

TEST(ExactSum, ValuesTakenOutLeaveNoTrace) {
  ExactSum s;
  zexactclear(&s);
  const double window[] = {0.1, 1e20, -3.25, 7e-10};
  for (double x : window) zexactadd(&s, x, 1);
  for (double x : {1e20, 0.1}) zexactadd(&s, x, -1);
  // A single addition is correctly rounded, so the plain sum of the two remaining values is a
  // valid reference.
  EXPECT_EQ(zexactround(&s), -3.25 + 7e-10);
  zexactadd(&s, std::numeric_limits<double>::infinity(), 1);
  EXPECT_EQ(zexactround(&s), std::numeric_limits<double>::infinity());
  // Taking the infinity out must bring back the finite sum.
  zexactadd(&s, std::numeric_limits<double>::infinity(), -1);
  for (double x : {-3.25, 7e-10}) zexactadd(&s, x, -1);
  EXPECT_EQ(zexactround(&s), 0.0);
}

}  // namespace
