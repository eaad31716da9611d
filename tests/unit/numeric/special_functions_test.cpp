#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "numeric/special_functions.h"

namespace {

struct Ref {
  double x, value;
};
struct GammaRef {
  double x, a, P, Q, D;
};
struct BetaRef {
  double x, a, b, I, D;
};
struct LbetaRef {
  double a, b, value;
};

// Reference values: data/make_special.py (mpmath, 60 digits).
const Ref kLgammaRefs[] = {
    {1e-300, 690.7755278982137},
    {3e-308, 708.0975963534979},
    {1e-10, 23.025850929882736},
    {0.001, 6.907178885383853},
    {0.3, 1.0957979948180756},
    {0.5, 0.5723649429247001},
    {0.9, 0.06637623973474295},
    {0.9999999, 5.772157468444193e-08},
    {1.0000001, -5.772155829918507e-08},
    {1.25, -0.09827183642181316},
    {1.4999, -0.12078588195849393},
    {1.5, -0.12078223763524522},
    {1.5001, -0.12077858396397449},
    {1.75, -0.08440112102048555},
    {1.9999999, -4.2278430309861296e-08},
    {2.0000001, 4.227843666532498e-08},
    {2.5, 0.2846828704729192},
    {3.7, 1.428072326665388},
    {7.5, 7.534364236758733},
    {10.0, 12.801827480081469},
    {14.99, 25.164481163825506},
    {15.0, 25.19122118273868},
    {15.5, 26.536914491115613},
    {30.0, 71.25703896716801},
    {171.5, 709.1431630309282},
    {100000.0, 1051287.7089736569},
    {10000000000.0, 220258509288.81058},
    {1e+300, 6.897755278982137e+302},
};
const Ref kLog1pRefs[] = {
    {-0.5, -0.6931471805599453},
    {-0.03125, -0.0317486983145803},
    {-0.01, -0.010050335853501442},
    {-1e-10, -1.00000000005e-10},
    {1e-300, 1e-300},
    {1e-08, 9.999999950000001e-09},
    {0.03, 0.0295588022415444},
    {0.03125, 0.030771658666753687},
    {0.0313, 0.030820142339886263},
    {1.0, 0.6931471805599453},
    {10000000000.0, 23.025850930040455},
};
const GammaRef kGammaRefs[] = {
    {1.0, 0.5, 0.8427007929497149, 0.15729920705028513, 0.20755374871029736},
    {0.1, 0.5, 0.345279153981423, 0.654720846018577, 1.6143422587153617},
    {3.0, 0.5, 0.9856941215645704, 0.01430587843542964, 0.016217391109880488},
    {1e-05, 0.001, 0.9891230446957827, 0.01087695530421733, 98.91131633960173},
    {2.0, 0.999, 0.8648854678886467, 0.13511453211135327, 0.1351633562567483},
    {0.5, 1.0, 0.3934693402873666, 0.6065306597126334, 0.6065306597126334},
    {1.0, 1.0, 0.6321205588285577, 0.36787944117144233, 0.36787944117144233},
    {30.0, 1.0, 0.9999999999999064, 9.357622968840175e-14, 9.357622968840175e-14},
    {1.0, 2.0, 0.26424111765711533, 0.7357588823428847, 0.36787944117144233},
    {5.0, 3.0, 0.8753479805169189, 0.12465201948308115, 0.08422433748856833},
    {2.0, 10.0, 4.6498075017263805e-05, 0.9999535019249828, 0.00019094925324389798},
    {10.0, 10.0, 0.5420702855281478, 0.4579297144718522, 0.1251100357211333},
    {12.9, 10.0, 0.8274806575990837, 0.17251934240091626, 0.06809975402691062},
    {7.1, 10.0, 0.17978763493669656, 0.8202123650633034, 0.10424885269828219},
    {30.0, 10.0, 0.9999928782491372, 7.121750862815577e-06, 5.075674958545005e-06},
    {95.0, 100.0, 0.3173568111698, 0.6826431888302, 0.03686867143613371},
    {100.0, 100.0, 0.5132987982791487, 0.48670120172085135, 0.039860996809147134},
    {130.0, 100.0, 0.9972495916326934, 0.002750408367306526, 0.0007113864294468024},
    {60.0, 100.0, 1.4815276326460468e-06, 0.9999985184723673, 1.0216478351295635e-06},
    {1000.0, 1000.0, 0.5042052441802155, 0.4957947558197845, 0.012614611348721499},
    {0.001, 3.0, 1.6654171665278076e-10, 0.9999999998334583, 4.995002499166875e-07},
    {700.0, 2.0, 1.0, 6.911633257175599e-302, 6.90177358063184e-302},
    {10000.0, 10000.0, 0.5013298083399552, 0.4986701916600448, 0.003989389558962826},
    {10300.0, 10000.0, 0.9985295051036143, 0.0014704948963856813, 4.6986349278486105e-05},
    {999905131.670195, 1000000000.0, 0.0013495243297381703, 0.9986504756702619, 1.4012076147697311e-07},
    {999968377.2233983, 1000000000.0, 0.15865525389121662, 0.8413447461087834, 7.651947482411365e-06},
    {1000000000.0, 1000000000.0, 0.5000042052208701, 0.4999957947791299, 1.2615662609049494e-05},
    {1000031622.7766017, 1000000000.0, 0.8413447461087816, 0.15865525389121843, 7.65162485477853e-06},
    {1000079056.9415042, 1000000000.0, 0.9937893646455004, 0.006210635354499627, 5.543410015003002e-07},
    {1000316227.7660168, 1000000000.0, 1.0, 7.700555457060088e-24, 2.4582465407249427e-27},
    {500000000.0, 1000000000.0, -0.0, 1.0, 0.0},
    {3000000000.0, 1000000000.0, 1.0, 0.0, 0.0},
};
const BetaRef kBetaRefs[] = {
    {0.5, 2.0, 2.0, 0.5, 1.5},
    {0.5, 7.3, 7.3, 0.5, 2.996992956542778},
    {0.2, 1.0, 3.0, 0.48800000000000004, 1.92},
    {0.9, 1.0, 3.0, 0.999, 0.029999999999999985},
    {0.3, 0.5, 0.5, 0.36901011956554536, 0.6946091180428566},
    {0.001, 0.5, 5.0, 0.0777180078990332, 38.75542835244263},
    {0.999, 5.0, 0.5, 0.9222819921009667, 38.755428352442614},
    {0.4, 3.0, 0.7, 0.03822886454207663, 0.29960933277354157},
    {0.7, 0.2, 0.3, 0.6804498914169207, 0.39876781205712103},
    {0.1, 10.0, 20.0, 0.00033259603454460025, 0.02705757341350722},
    {0.6, 10.0, 20.0, 0.9984777778269129, 0.05548585144681723},
    {0.05, 2.0, 100.0, 0.9644768246779959, 3.147228690809139},
    {0.5, 50.0, 60.0, 0.8309072939016694, 5.274204450284367},
    {0.3, 200.0, 300.0, 1.0496985243292947e-06, 0.00025962215522408574},
    {0.01, 0.001, 0.001, 0.49770851826329576, 0.050272578192673396},
    {1e-10, 2.0, 3.0, 5.9999999992e-20, 1.19999999976e-09},
    {0.999999, 2.0, 3.0, 1.0, 1.1999988000690135e-11},
    {0.45, 1000.0, 1200.0, 0.3346623426715413, 34.34060683272818},
};
const LbetaRef kLbetaRefs[] = {
    {1.0, 1.0, 0.0},
    {0.5, 0.5, 1.1447298858494002},
    {2.0, 3.0, -2.4849066497880004},
    {0.1, 14.0, 1.9920515512490873},
    {3.0, 15.0, -7.620705086838262},
    {0.5, 20.0, -0.919251844406604},
    {40.0, 60.0, -67.96861624748244},
    {0.001, 100000.0, 6.895665964913892},
    {10000.0, 10000.0, -13866.28325676141},
};

}  // namespace

TEST(Lgamma, WithinFourUnitsOfRoundoff) {
  for (const Ref& r : kLgammaRefs) {
    // Four units of roundoff relative to the value, absolute near the zeros at 1 and 2.
    const double tol = 4 * 2.2e-16 * std::fmax(1.0, std::fabs(r.value));
    EXPECT_NEAR(zlgamma(r.x), r.value, tol) << "x = " << r.x;
  }
}

TEST(Lgamma, ExactValuesAndErrorMark) {
  EXPECT_EQ(zlgamma(1.0), 0.0);
  EXPECT_EQ(zlgamma(2.0), 0.0);
  EXPECT_EQ(zlgamma(0.5), std::log(2.0) - 0.12078223763524522);  // the half-integer rule
  EXPECT_EQ(zlgamma(0.0), kLgammaFail);
  EXPECT_EQ(zlgamma(-3.5), kLgammaFail);
  EXPECT_EQ(zlgamma(2.225073858507202e-308), kLgammaFail);
}

TEST(Stirlerr, IsTheRemainderOfStirlingsSeries) {
  for (double x : {15.0, 30.0, 171.5, 1e5}) {
    double lg = 0;
    for (const Ref& r : kLgammaRefs)
      if (r.x == x) lg = r.value;
    // ln Gamma minus the leading terms; the subtraction cancels about ln Gamma's magnitude.
    const double remainder = lg - ((x - 0.5) * std::log(x) - x + 0.9189385332046728);
    EXPECT_NEAR(zstirlerr(x), remainder, 8 * DBL_EPSILON * std::fabs(lg)) << x;
  }
}

TEST(Log1p, BothFormsMatch) {
  for (const Ref& r : kLog1pRefs) {
    // The rational form is accurate to a few units of roundoff; the library
    // logarithm of 1 + x loses the rounding of 1 + x (at most 2^-53 / |x|
    // relative, below 2^-48 for |x| > 0.03125).
    const double tol = std::fabs(r.x) > 0.03125 ? 4e-15 : 4 * DBL_EPSILON;
    EXPECT_NEAR(zlog1p(r.x), r.value, tol * std::fabs(r.value)) << "x = " << r.x;
  }
  EXPECT_EQ(zlog1p(0.0), 0.0);
}

TEST(GammaInc, MatchesHighPrecision) {
  for (const GammaRef& r : kGammaRefs) {
    double P = 9, Q = 9, D = 9;
    ASSERT_EQ(zgammainc(r.x, r.a, &P, &Q, &D), 0) << r.x << ", " << r.a;
    // One tail is computed (the lower one when x <= max(a, 1) for the shape a,
    // or a + 1 below 1), the other is 1 minus it and so only absolutely
    // accurate. The computed tail is e^(ln S + t) with t the log density, of
    // magnitude up to about |x| + a |ln x|: its roundoff becomes a relative
    // error (and zexp adds |t| units). Shapes of 1e9 use a Wilson-Hilferty
    // normal approximation with a correction term, good to about 1e-11 there.
    const double as = r.a < 1 ? r.a + 1 : r.a;
    const bool lower = r.x <= as || r.x <= 1;
    const double mag = std::fabs(r.x) + std::fabs(r.a) * std::fmax(1.0, std::fabs(std::log(r.x)));
    const double rel = (16 + 2 * mag) * DBL_EPSILON;
    if (r.a >= 1e9) {
      EXPECT_NEAR(P, r.P, 1e-11) << r.x << ", " << r.a;
    } else if (lower) {
      EXPECT_NEAR(P, r.P, rel * r.P) << r.x << ", " << r.a;
      EXPECT_NEAR(Q, r.Q, rel * r.P + DBL_EPSILON) << r.x << ", " << r.a;
    } else {
      EXPECT_NEAR(Q, r.Q, rel * r.Q) << r.x << ", " << r.a;
      EXPECT_NEAR(P, r.P, rel * r.Q + DBL_EPSILON) << r.x << ", " << r.a;
    }
    EXPECT_NEAR(P + Q, 1.0, 2 * DBL_EPSILON);
    EXPECT_NEAR(D, r.D, rel * r.D) << r.x << ", " << r.a;
  }
}

TEST(GammaInc, SeriesLimitNearTheMeanOfLargeShapes) {
  // The lower series is capped at 2000 terms; near the mean of a shape of 1e6
  // it needs about 8.5 sqrt(a) of them, so the function reports its failure.
  double P, Q, D;
  EXPECT_EQ(zgammainc(1e6, 1e6, &P, &Q, &D), 1);
  EXPECT_EQ(P, -2.0);
}

TEST(GammaInc, EdgesAndFailures) {
  double P, Q, D;
  EXPECT_EQ(zgammainc(3.0, 0.0, &P, &Q, &D), 0);
  EXPECT_EQ(P, 1.0);
  EXPECT_EQ(Q, 0.0);
  EXPECT_EQ(zgammainc(0.0, 1.0, &P, &Q, &D), 0);
  EXPECT_EQ(P, 0.0);
  EXPECT_EQ(D, 1.0);
  EXPECT_EQ(zgammainc(0.0, 0.5, &P, &Q, &D), 0);
  EXPECT_EQ(D, 0.0);
  EXPECT_EQ(Q, 1.0);
  for (auto [x, a] : {std::pair{-1.0, 2.0}, std::pair{1.0, -0.5}}) {
    EXPECT_EQ(zgammainc(x, a, &P, &Q, &D), 1);
    EXPECT_EQ(P, -2.0);
    EXPECT_EQ(Q, -2.0);
    EXPECT_EQ(D, 0.0);
  }
  // A NaN never settles in the bounded series and fails.
  EXPECT_EQ(zgammainc(std::nan(""), 2.0, &P, &Q, &D), 1);
}

TEST(GammaInc, ShiftedSeriesGivesErfOne) {
  double P, Q, D;
  ASSERT_EQ(zgammainc(1.0, 0.5, &P, &Q, &D), 0);
  EXPECT_NEAR(P, std::erf(1.0), 4 * DBL_EPSILON);
}

TEST(BetaInc, MatchesHighPrecision) {
  for (const BetaRef& r : kBetaRefs) {
    double I = 9, D = 9;
    ASSERT_EQ(zbetainc(r.x, r.a, r.b, &I, &D), 0) << r.x << ", " << r.a << ", " << r.b;
    // The density is zexp of a sum of logarithms of magnitude m; its roundoff
    // becomes a relative error of D and of I. The continued fraction stops at
    // a relative change of 4 units of roundoff.
    const double m = std::fabs((r.a - 1) * std::log(r.x)) + std::fabs((r.b - 1) * std::log1p(-r.x)) +
                     std::fabs(std::lgamma(r.a) + std::lgamma(r.b) - std::lgamma(r.a + r.b));
    const double rel = (32 + 4 * m) * DBL_EPSILON;
    const double small = std::fmin(r.I, 1 - r.I);
    EXPECT_NEAR(I, r.I, rel * std::fmax(small, 1e-300)) << r.x << ", " << r.a << ", " << r.b;
    EXPECT_NEAR(D, r.D, rel * r.D) << r.x << ", " << r.a << ", " << r.b;
  }
}

TEST(BetaInc, ClosedForms) {
  // I_x(1, b) = 1 - (1 - x)^b and I_x(a, 1) = x^a, by hand; I_0.5(a, a) = 0.5.
  for (double b : {0.3, 1.0, 2.5, 40.0})
    for (double x : {0.01, 0.3, 0.5, 0.97}) {
      double I, D;
      ASSERT_EQ(zbetainc(x, 1.0, b, &I, &D), 0);
      EXPECT_NEAR(I, 1 - std::pow(1 - x, b), 64 * DBL_EPSILON) << x << ", " << b;
      ASSERT_EQ(zbetainc(x, b, 1.0, &I, &D), 0);
      EXPECT_NEAR(I, std::pow(x, b), 64 * DBL_EPSILON) << x << ", " << b;
    }
  for (double a : {0.2, 1.0, 3.0, 17.5, 400.0}) {
    double I, D;
    ASSERT_EQ(zbetainc(0.5, a, a, &I, &D), 0);
    EXPECT_NEAR(I, 0.5, 1e-14) << a;
  }
}

TEST(BetaInc, EdgesAndFailures) {
  double I = 7, D = 7;
  EXPECT_EQ(zbetainc(0.0, 2.0, 3.0, &I, &D), 0);
  EXPECT_EQ(I, 0.0);
  EXPECT_EQ(D, 0.0);
  EXPECT_EQ(zbetainc(1.0, 2.0, 3.0, &I, &D), 0);
  EXPECT_EQ(I, 1.0);
  EXPECT_EQ(D, 0.0);
  for (auto [x, a, b] : {std::tuple{1.5, 2.0, 2.0}, std::tuple{-0.1, 2.0, 2.0}, std::tuple{0.5, 0.0, 2.0},
                         std::tuple{0.5, 2.0, -1.0}}) {
    I = D = 7;
    EXPECT_EQ(zbetainc(x, a, b, &I, &D), -1);
    EXPECT_EQ(I, -1.0);
    EXPECT_EQ(D, 0.0);
  }
  I = D = 7;
  EXPECT_EQ(zbetainc(0.5, 3e9, 2.0, &I, &D), 1);  // untouched
  EXPECT_EQ(I, 7.0);
  EXPECT_EQ(D, 7.0);
  // A negligible density decides by the side of the mean.
  EXPECT_EQ(zbetainc(0.9, 2000.0, 2000.0, &I, &D), 0);
  EXPECT_EQ(I, 1.0);
  EXPECT_EQ(D, 0.0);
}

TEST(Lbeta, MatchesHighPrecision) {
  for (const LbetaRef& r : kLbetaRefs) {
    // Sums of ln Gamma values each within 4 units of roundoff of its magnitude.
    const double mag = std::fabs(std::lgamma(r.a)) + std::fabs(std::lgamma(r.b)) + std::fabs(std::lgamma(r.a + r.b));
    EXPECT_NEAR(zlbeta(r.a, r.b), r.value, 8 * DBL_EPSILON * std::fmax(1.0, mag)) << r.a << ", " << r.b;
  }
  EXPECT_EQ(zlbeta(1.0, 1.0), 0.0);
  EXPECT_EQ(zlbeta(0.0, 1.0), kLbetaFail);
  EXPECT_EQ(zlbeta(1.0, -2.0), kLbetaFail);
}
