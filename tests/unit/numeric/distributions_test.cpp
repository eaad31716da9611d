#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "numeric/basic.h"
#include "numeric/distributions.h"
#include "numeric/special_functions.h"

namespace {

bool isMissing(double x) { return std::bit_cast<uint64_t>(x) == kMissingBits; }

struct QuantRef {
  double p, df, value;
};
struct TailRef {
  double x;
  int32_t df;
  double value;
};
struct BetaQuantRef {
  double p, a, b, value;
};
struct FQuantRef {
  double p, d1, d2, value;
};
struct NcRef {
  double x, df, nc, cdf;
};

// Reference values: data/make_distributions.py (mpmath, 50 digits).
const QuantRef kChisqQuantRefs[] = {
    {0.95, 1.0, 3.8414588206941245},
    {0.99, 4.0, 13.276704135987622},
    {0.975, 1.0, 5.023886187314887},
    {0.5, 2.0, 1.3862943611198906},
    {0.5, 1.0, 0.4549364231195728},
    {1e-10, 1.0, 1.5707963267948968e-20},
    {0.001, 3.0, 0.024297585815692732},
    {0.05, 0.5, 8.437150840525984e-06},
    {0.1, 10.0, 4.865182051925329},
    {0.25, 7.0, 4.254852183546515},
    {0.9, 2.0, 4.605170185988092},
    {0.999, 30.0, 59.70306430442993},
    {0.01, 100.0, 70.0648949253998},
    {0.5, 1000.0, 999.333412403381},
    {0.95, 100000.0, 100736.736177319},
    {0.999999, 5.0, 35.88818687961042},
};
const TailRef kChisqTailRefs[] = {
    {0.0, 3, 1.0},
    {0.5, 1, 0.4795001221869535},
    {3.841458820694126, 1, 0.05},
    {1e-08, 1, 0.9999202115440526},
    {2.0, 2, 0.36787944117144233},
    {10.0, 3, 0.018566135463043233},
    {100.0, 10, 5.4497019829205295e-17},
    {40.0, 50, 0.8432273781737623},
    {700.0, 1, 2.9902269751246203e-154},
    {1500.0, 100, 2.52543202888637e-248},
    {100000.0, 99000, 0.012503086996302764},
};
const BetaQuantRef kBetaQuantRefs[] = {
    {0.5, 2.0, 2.0, 0.5},
    {0.5000001, 2.0, 2.0, 0.5000000666666666},
    {0.1, 2.0, 5.0, 0.09259525891312875},
    {0.9, 2.0, 5.0, 0.5103163065514916},
    {0.025, 0.5, 0.5, 0.001541333133436012},
    {0.3, 1.0, 1.0, 0.3},
    {0.01, 3.0, 0.8, 0.24266379435928342},
    {0.99, 0.7, 4.0, 0.6328826153196716},
    {0.05, 20.0, 30.0, 0.28936208870913166},
    {0.7, 100.0, 50.0, 0.6873997766780926},
    {1e-06, 2.0, 2.0, 0.0005774614337920399},
    {0.2, 0.3, 6.0, 0.0005779688114438683},
};
const FQuantRef kFQuantRefs[] = {
    {0.95, 2.0, 2.0, 18.999999999999982},
    {0.95, 1.0, 10.0, 4.964602743730712},
    {0.99, 3.0, 20.0, 4.938193382310538},
    {0.5, 5.0, 5.0, 1.0},
    {0.05, 4.0, 12.0, 0.16915524739773233},
    {0.9, 10.0, 1000.0, 1.6051089266484828},
    {0.975, 1.0, 1.0, 647.7890114778442},
};
const NcRef kNcRefs[] = {
    {3.0, 2.0, 1.0, 0.6206436532195436},
    {0.5, 1.0, 0.5, 0.42135039647485745},
    {10.0, 4.0, 5.0, 0.6382288595823109},
    {30.0, 5.0, 20.0, 0.7255046323204678},
    {1.0, 3.0, 10.0, 0.0031243793224035666},
    {80.0, 10.0, 50.0, 0.904508710429724},
    {5.0, 5.0, 0.0, 0.5841198130044921},
    {200.0, 20.0, 150.0, 0.8796217025518135},
    {12.0, 2.0, 0.001, 0.9975138078483655},
};

}  // namespace

TEST(ChisqQuant, MatchesHighPrecision) {
  for (const QuantRef& r : kChisqQuantRefs) {
    double out = -5;
    ASSERT_EQ(zchisqquant(r.p, r.df, &out), 0) << r.p << ", " << r.df;
    // The iteration stops once |p - P| <= 1e-7 min(p, 1 - p) and then takes
    // one more Newton step, leaving a relative error of order (1e-7)^2 times
    // the curvature; what remains is the incomplete gamma function's own
    // error, a few hundred units of roundoff at most for these shapes.
    EXPECT_NEAR(out, r.value, 1e-13 * r.value) << r.p << ", " << r.df;
  }
}

TEST(ChisqQuant, PublishedCriticalValuesToTenDigitsMore) {
  // Critical values to 1e-14 relative (the values of the chi-square tables,
  // carried to full precision by data/make_distributions.py).
  struct Case {
    double p, df, value;
  } cases[] = {{0.95, 1, 3.841458820694126}, {0.99, 4, 13.276704135987625}, {0.975, 1, 5.023886187314889}};
  for (const Case& c : cases) {
    double out = 0;
    ASSERT_EQ(zchisqquant(c.p, c.df, &out), 0);
    EXPECT_NEAR(out, c.value, 1e-14 * c.value) << c.p << ", " << c.df;
  }
}

TEST(ChisqQuant, DomainAndFailuresLeaveTheOutputAlone) {
  double out = 0.25;
  EXPECT_EQ(zchisqquant(0.0, 3.0, &out), 0);
  EXPECT_EQ(out, 0.0);
  for (auto [p, df] : {std::pair{0.9999999999999, 3.0}, std::pair{0.5, 1e14}, std::pair{-0.1, 3.0},
                       std::pair{0.5, 0.0}, std::pair{0.5, -2.0}, std::pair{1.0, 3.0}}) {
    out = 0.25;
    EXPECT_EQ(zchisqquant(p, df, &out), 1) << p << ", " << df;
    EXPECT_EQ(out, 0.25);
  }
}

TEST(ChisqTail, MatchesHighPrecision) {
  for (const TailRef& r : kChisqTailRefs) {
    // An upper tail, computed directly when x / 2 > df / 2 and as 1 minus the
    // lower one otherwise: relative error from the log density's roundoff
    // (magnitude about x/2 + df/2 |ln(x/2)|), absolute error for the complement.
    const double mag = r.x / 2 + r.df / 2.0 * std::fmax(1.0, std::fabs(std::log(r.x / 2)));
    const double tol = (16 + 2 * mag) * DBL_EPSILON * r.value + 2 * DBL_EPSILON;
    EXPECT_NEAR(zchisqtail(r.x, r.df), r.value, tol) << r.x << ", " << r.df;
  }
}

TEST(ChisqTail, Edges) {
  // One degree of freedom is a shape of 0.5, not of 0: P(chi2_1 > 3.84) = 0.05.
  EXPECT_NEAR(zchisqtail(3.841458820694126, 1), 0.05, 1e-15);
  EXPECT_EQ(zchisqtail(0.0, 4), 1.0);
  EXPECT_EQ(zchisqtail(5.0, 0), 0.0);
  EXPECT_TRUE(isMissing(zchisqtail(-1.0, 2)));
  EXPECT_TRUE(isMissing(zchisqtail(1.0, -1)));
  EXPECT_TRUE(isMissing(zchisqtail(std::numeric_limits<double>::quiet_NaN(), 2)));
  EXPECT_TRUE(isMissing(zchisqtail(zmissing(), 2)));
  EXPECT_EQ(zchisqtail(std::numeric_limits<double>::infinity(), 2), 0.0);
}

TEST(BetaQuant, MatchesHighPrecision) {
  for (const BetaQuantRef& r : kBetaQuantRefs) {
    double out = -5;
    ASSERT_EQ(zbetaquant(r.p, r.a, r.b, &out), 0) << r.p << ", " << r.a << ", " << r.b;
    // The stop test |I - p| < 1e-7 min(p, 1 - p) comes after the step, so
    // the returned x is one Newton step past an error of at most 1e-7 times
    // the quantile's spread: about 1e-12 relative to min(x, 1 - x) remains.
    const double scale = std::fmin(r.value, 1 - r.value);
    EXPECT_NEAR(out, r.value, 1e-10 * scale) << r.p << ", " << r.a << ", " << r.b;
  }
}

TEST(BetaQuant, Edges) {
  double out = 7;
  EXPECT_EQ(zbetaquant(0.0, 2.0, 3.0, &out), 0);
  EXPECT_EQ(out, 0.0);
  EXPECT_EQ(zbetaquant(1.0, 2.0, 3.0, &out), 0);
  EXPECT_EQ(out, 1.0);
  EXPECT_EQ(zbetaquant(0.5, 2.0, 2.0, &out), 0);
  EXPECT_NEAR(out, 0.5, 1e-8);
  // A shape above 2^31 - 1 makes the incomplete beta function refuse: -1 stays.
  EXPECT_EQ(zbetaquant(0.3, 3e9, 2.0, &out), 1);
  EXPECT_EQ(out, -1.0);
}

TEST(FQuant, MatchesHighPrecision) {
  for (const FQuantRef& r : kFQuantRefs) {
    double out = -5;
    ASSERT_EQ(zfquant(r.p, r.d1, r.d2, &out), 0) << r.p << ", " << r.d1 << ", " << r.d2;
    // d2 (1 - x) / (d1 x) of a beta quantile x known to about 1e-12 relative
    // to min(x, 1 - x) (see BetaQuant); the ratio amplifies it by 1/(1 - x).
    EXPECT_NEAR(out, r.value, 1e-9 * r.value) << r.p << ", " << r.d1 << ", " << r.d2;
  }
}

TEST(FQuant, ClosedFormForTwoAndTwo) {
  // F(2, 2) has distribution function f / (1 + f): its quantile is p / (1 - p).
  for (double p : {0.01, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95, 0.99}) {
    double out = 0;
    ASSERT_EQ(zfquant(p, 2, 2, &out), 0) << p;
    EXPECT_NEAR(out, p / (1 - p), 1e-12 * p / (1 - p)) << p;
  }
}

TEST(FQuant, Edges) {
  double out = 7;
  EXPECT_EQ(zfquant(0.0, 3, 7, &out), 0);
  EXPECT_EQ(out, 0.0);
  EXPECT_EQ(zfquant(1.0, 3, 7, &out), 1);
  EXPECT_EQ(out, -1.0);
  EXPECT_EQ(zfquant(0.5, 0, 7, &out), 1);
  EXPECT_EQ(out, -1.0);
  EXPECT_EQ(zfquantupper(0.05, -1, 7), -1.0);
  EXPECT_EQ(zfquantupper(1.5, 1, 7), -1.0);
  EXPECT_EQ(zfquantupper(0.0, 1, 7), -1.0);
  EXPECT_EQ(zfquantupper(1.0, 1, 7), 0.0);
}

TEST(NcChisq, MatchesHighPrecision) {
  for (const NcRef& r : kNcRefs) {
    double cdf = 0, sdf = 0;
    ASSERT_EQ(znchisqcdf(r.x, r.df, r.nc, &cdf, &sdf), 0) << r.x << ", " << r.df << ", " << r.nc;
    // A sum of Poisson-weighted incomplete gamma differences around P(g, u),
    // each term as accurate as zgammainc (tens of units of roundoff); the
    // sum stops at a relative contribution of 2^-53.
    EXPECT_NEAR(cdf, r.cdf, 1e-13) << r.x << ", " << r.df << ", " << r.nc;
    EXPECT_NEAR(sdf, 1 - r.cdf, 1e-13);
  }
}

TEST(NcChisq, CentralCaseAndEdges) {
  double cdf, sdf;
  for (double x : {0.3, 2.0, 9.0})
    for (double df : {1.0, 4.0, 11.0}) {
      ASSERT_EQ(znchisqcdf(x, df, 0.0, &cdf, &sdf), 0);
      EXPECT_EQ(sdf, zchisqtail(x, static_cast<int32_t>(df))) << x << ", " << df;
      EXPECT_NEAR(cdf + sdf, 1.0, 2 * DBL_EPSILON);
    }
  EXPECT_EQ(znchisqcdf(0.0, 3.0, 2.0, &cdf, &sdf), 0);
  EXPECT_EQ(cdf, 0.0);
  EXPECT_EQ(sdf, 1.0);
  for (auto [x, df, nc] : {std::tuple{-1.0, 3.0, 2.0}, std::tuple{1.0, 0.0, 2.0}, std::tuple{1.0, 3.0, -2.0}}) {
    EXPECT_EQ(znchisqcdf(x, df, nc, &cdf, &sdf), 1);
    EXPECT_TRUE(isMissing(cdf));
    EXPECT_TRUE(isMissing(sdf));
  }
  // A start term below e^-708.3964185 is refused; the outputs keep P and Q of
  // the start shape.
  EXPECT_EQ(znchisqcdf(1e-3, 2.0, 3000.0, &cdf, &sdf), 1);
  EXPECT_NEAR(cdf + sdf, 1.0, 2 * DBL_EPSILON);
  // With lambda = 5000 the Poisson weights spread over hundreds of terms on
  // each side: the sum does not settle within 1000 terms.
  EXPECT_EQ(znchisqcdf(1e4, 2.0, 1e4, &cdf, &sdf), -1);
  EXPECT_NEAR(cdf + sdf, 1.0, 2 * DBL_EPSILON);  // P and Q of the start shape
  // A start index beyond 32 bits is unusable.
  EXPECT_EQ(znchisqcdf(1e10, 2.0, 1e10, &cdf, &sdf), 1);
  EXPECT_TRUE(isMissing(cdf));
}
