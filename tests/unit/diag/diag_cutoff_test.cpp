// The outlier cutoff in effect for CUTOFF= values no statement can give
// (negative, infinite, not a number) beside those it can, and the outlier
// rule at the cutoff.
#include <gtest/gtest.h>

#include <limits>

#include "diag/diagnostics.h"

namespace {

TEST(DiagCutoff, ValueInEffect) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double given;
    double inEffect;
    bool warned;
  } cases[] = {
      {-1.0, 3.0, false},  // absent
      {-5.0, 3.0, false},
      {kInf, 3.0, false},
      {-kInf, 3.0, false},
      {std::numeric_limits<double>::quiet_NaN(), 3.0, false},
      {0.0, 3.0, true},
      {1e-17, 3.0, true},
      {1.110223024625157e-16, 1.110223024625157e-16, false},
      {2.0, 2.0, false},
      {1e300, 1e300, false},
  };
  for (const auto& c : cases) {
    double inEffect = 0.0;
    EXPECT_EQ(zcutoffineffect(c.given, &inEffect), c.warned) << c.given;
    EXPECT_EQ(inEffect, c.inEffect) << c.given;
  }
}

TEST(DiagCutoff, OutlierAtOrBeyondTheCutoffAndForNaN) {
  EXPECT_EQ(zoutlierweight(1.999, 2.0), 1.0);
  EXPECT_EQ(zoutlierweight(-1.999, 2.0), 1.0);
  EXPECT_EQ(zoutlierweight(2.0, 2.0), 0.0);
  EXPECT_EQ(zoutlierweight(-2.0, 2.0), 0.0);
  EXPECT_EQ(zoutlierweight(std::numeric_limits<double>::quiet_NaN(), 2.0), 0.0);
  EXPECT_EQ(zoutlierweight(-std::numeric_limits<double>::infinity(), 2.0), 0.0);
}

}  // namespace
