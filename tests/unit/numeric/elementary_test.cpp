#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "numeric/basic.h"
#include "numeric/elementary.h"
#include "support/host_fixture.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }
bool isMissing(double x) { return bitsOf(x) == kMissingBits; }

struct Ref {
  double x, value;
};

// data/make_elementary.py (mpmath, 50 digits).
const Ref kExpRefs[] = {
    {-708.3964185, 2.225073930297263e-308}, {-700.0, 9.85967654375977e-305},
    {-100.5, 2.256340135917036e-44},        {-1.0, 0.36787944117144233},
    {-0.3465, 0.7071588192872713},          {-1e-10, 0.9999999999},
    {1e-19, 1.0},                           {0.3466, 1.4142509118505286},
    {0.5, 1.6487212707001282},              {1.0, 2.718281828459045},
    {2.302585092994046, 10.000000000000002}, {10.0, 22026.465794806718},
    {100.0, 2.6881171418161356e+43},        {500.0, 1.4035922178528375e+217},
};

const Ref kTanhRefs[] = {
    {-26.0, -1.0}, {-3.0, -0.9950547536867305}, {-0.5493061443340549, -0.5},
    {-0.3, -0.2913126124515909}, {1e-09, 1e-09}, {0.1, 0.09966799462495582},
    {0.5, 0.46211715726000974}, {0.549306144334055, 0.5000000000000001},
    {0.6, 0.5370495669980353}, {2.0, 0.9640275800758169}, {20.0, 1.0},
    {25.3, 1.0}, {25.4, 1.0},
};

}  // namespace

TEST(Exp, MatchesHighPrecisionValues) {
  for (const Ref& r : kExpRefs) {
    // ln 2 is one double in the reduction and n * ln 2 is rounded once, so the
    // reduced argument carries an absolute error of about |x| * 2^-53; the
    // rational form adds a few units of roundoff.
    const double tol = (4 + std::fabs(r.x)) * DBL_EPSILON;
    EXPECT_NEAR(zexp(r.x) / r.value, 1.0, tol) << "x = " << r.x;
  }
}

TEST(Exp, EdgesOfTheRange) {
  EXPECT_EQ(bitsOf(zexp(-708.3964186)), 0u);  // +0 below the threshold
  const double low = zexp(-708.3964185);
  EXPECT_GE(low, DBL_MIN);  // never subnormal
  EXPECT_EQ(zexp(1e-20), 1.0);
  EXPECT_EQ(zexp(-2.7e-20), 1.0);
  EXPECT_EQ(zexp(0.0), 1.0);
  EXPECT_EQ(bitsOf(zexp(kNaN)), 0u);
  EXPECT_EQ(bitsOf(zexp(zmissing())), 0u);
  EXPECT_EQ(bitsOf(zexp(-kInf)), 0u);
}

class ExpOverflow : public HostTest {
 protected:
  size_t warnings() { return step()["messages"].size(); }
};

TEST_F(ExpOverflow, AtTheThresholdNothingIsReported) {
  // The test is strict: the threshold itself is computed (and rounds past the
  // largest double in the final exponent step, without a report).
  const double v = zexp(709.78271289339);
  EXPECT_GT(v, 1e308);
  EXPECT_EQ(warnings(), 0u);
}

TEST_F(ExpOverflow, AboveTheThresholdReportsOverflowAndGivesInfinity) {
  // Every x above the threshold gives +infinity, also where the rounded
  // quotient no longer fits in 32 bits.
  for (double x : {709.7827128934, 710.0, 1e5, 1.4885e9, 1.5e9, 1e300, kInf}) {
    EXPECT_EQ(zexp(x), kInf) << "x = " << x;
  }
  ASSERT_EQ(warnings(), 1u);  // the host reports a condition once per step
  EXPECT_EQ(step()["messages"][0]["catalog"], 0);
  EXPECT_EQ(step()["messages"][0]["number"], 5);  // overflow
}

TEST(Tanh, MatchesHighPrecisionValues) {
  for (const Ref& r : kTanhRefs) {
    // Cody and Waite's forms are accurate to a few units of roundoff.
    EXPECT_NEAR(ztanh(r.x), r.value, 4 * DBL_EPSILON * std::fabs(r.value)) << "x = " << r.x;
  }
  EXPECT_EQ(ztanh(26.0), 1.0);
  EXPECT_EQ(ztanh(-26.0), -1.0);
  EXPECT_EQ(ztanh(1e-11), 1e-11);  // returned unchanged
  EXPECT_EQ(ztanh(-1e-11), -1e-11);
  EXPECT_TRUE(std::isnan(ztanh(kNaN)));
}

TEST(Powrc, CasesInTheOrderOfItsTests) {
  struct Case {
    double x, y;
    int32_t rc;
    double value;  // NaN: the ordinary missing value
  };
  const Case cases[] = {
      {0, 0, 3, kNaN},        {0, -1, 3, kNaN},      {0, kNaN, 3, kNaN},     {0, 2, 0, 0.0},
      {-2, 1, 0, -2.0},       {-7.5, 1, 0, -7.5},    {-7.5, 0, 0, 1.0},      {-8, 1.0 / 3, 2, kNaN},
      {-2, 3, 0, -8.0},       {-2, -3, 0, -0.125},   {-2, 4, 0, 16.0},       {-1, 3e9, 2, kNaN},
      {-1, 3, 0, -1.0},       {-1, -4, 0, 1.0},      {1, 1e300, 0, 1.0},     {1, kNaN, 0, 1.0},
      {1, -0.5, 0, 1.0},      {2, 1024, 1, kNaN},    {2, 1023, 0, 8.98846567431158e307},
      {2, -1100, 0, 0.0},     {0.5, 1e200, 0, 0.0},  {2, 1e200, 1, kNaN},    {0.5, -1e200, 1, kNaN},
      {-2, -1100, 0, 0.0},    {10, 22, 0, 1e22},     {3, 0.5, 0, 1.7320508075688772},
      {2, -2147483648.0, 0, 0.0},
  };
  for (const Case& c : cases) {
    int32_t rc = -7;
    const double v = zpowrc(c.x, c.y, &rc);
    EXPECT_EQ(rc, c.rc) << c.x << " ^ " << c.y;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(isMissing(v)) << c.x << " ^ " << c.y;
    } else {
      // Exact powers of two and ten come out exactly; the library pow is
      // correctly rounded to within an ulp.
      EXPECT_NEAR(v, c.value, DBL_EPSILON * std::fabs(c.value)) << c.x << " ^ " << c.y;
      EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.x << " ^ " << c.y;
    }
  }
}

TEST(Powrc, IntegralPowersBySquaringMatchRepeatedProducts) {
  // Square-and-multiply of 1.1^n against the plain product (both exact to a
  // few ulps for n <= 40).
  double product = 1.0;
  for (int n = 1; n <= 40; ++n) {
    product *= 1.1;
    int32_t rc;
    EXPECT_NEAR(zpowrc(1.1, n, &rc), product, 8 * n * DBL_EPSILON * product) << n;
    EXPECT_NEAR(zpowrc(1.1, -n, &rc), 1 / product, 8 * n * DBL_EPSILON / product) << n;
  }
}

TEST(Scalb2, ExponentArithmetic) {
  EXPECT_EQ(zscalb2(1.5, 2000), kInf);
  EXPECT_EQ(zscalb2(-1.5, 2000), kInf);  // the sign is not kept on overflow
  EXPECT_EQ(bitsOf(zscalb2(1.5, -2000)), 0u);
  EXPECT_EQ(bitsOf(zscalb2(0.0, 5)), 0u);
  EXPECT_EQ(bitsOf(zscalb2(-0.0, 1)), 0x8010000000000000ull);  // only +0 is special: -0 gets field 1
  EXPECT_EQ(zscalb2(3.0, -1), 1.5);
  EXPECT_EQ(zscalb2(-3.0, 4), -48.0);
  EXPECT_EQ(bitsOf(zscalb2(1.0, -1023)), 0u);  // field 0 with the fraction of 1.0: all zero
  EXPECT_EQ(bitsOf(zscalb2(1.5, -1023)), 0x0008000000000000ull);  // no subnormal handling
  EXPECT_EQ(zscalb2(1.0, 2147483647), kInf);  // no wrap-around of the exponent sum
  EXPECT_EQ(bitsOf(zscalb2(1.0, -2147483647 - 1)), 0u);
}

TEST(Frexp, MantissaAndExponent) {
  int32_t e = 99;
  EXPECT_EQ(zfrexp(8.0, &e), 0.5);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(zfrexp(0.0, &e), 0.0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(zfrexp(-0.0, &e), -0.5);  // -0 is not treated as zero
  EXPECT_EQ(e, -1022);
  EXPECT_EQ(zfrexp(-3.0, &e), -0.75);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(zfrexp(0.1, &e), 0.8);
  EXPECT_EQ(e, -3);
}

TEST(Imax, LargerOfTwo) {
  EXPECT_EQ(zimax(3, 5), 5);
  EXPECT_EQ(zimax(5, 3), 5);
  EXPECT_EQ(zimax(-2147483647 - 1, -1), -1);
}

TEST(Trunc32, GuardedConversion) {
  EXPECT_EQ(ztrunc32(2.9), 2);
  EXPECT_EQ(ztrunc32(-2.9), -2);
  EXPECT_EQ(ztrunc32(2147483647.9), 2147483647);
  EXPECT_EQ(ztrunc32(-2147483648.9), -2147483647 - 1);
  for (double bad : {2147483648.0, -2147483649.0, 1e300, kInf, kNaN})
    EXPECT_EQ(ztrunc32(bad), -2147483647 - 1) << bad;
}
