#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "numeric/normal.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Ref {
  double x, value;
};
struct LogRef {
  double x, logcdf, logsdf;
};

// Reference values: data/make_normal.py (mpmath, 50 digits).
const Ref kCdfRefs[] = {
    {-37.5, 4.605353009581955e-308},
    {-30.0, 4.906713927148187e-198},
    {-20.0, 2.7536241186062337e-89},
    {-12.5, 3.732564298877713e-36},
    {-8.0, 6.220960574271784e-16},
    {-6.0, 9.86587645037698e-10},
    {-5.0, 2.866515718791939e-07},
    {-4.5, 3.3976731247300603e-06},
    {-3.0, 0.0013498980316300946},
    {-2.1, 0.017864420562816553},
    {-1.0, 0.15865525393145705},
    {-0.6629, 0.2536973008682368},
    {-0.5, 0.3085375387259869},
    {-1e-05, 0.49999601057719606},
    {0.25, 0.5987063256829237},
    {0.6629, 0.7463026991317633},
    {0.7, 0.758036347776927},
    {1.0, 0.8413447460685429},
    {1.96, 0.9750021048517795},
    {3.0, 0.9986501019683699},
    {5.7, 0.9999999940096286},
    {8.2, 0.9999999999999999},
    {9.0, 1.0},
};
const Ref kErfcRefs[] = {
    {0.1, 0.887537083981715},
    {0.46875, 0.507386526782062},
    {0.47, 0.5062549491139179},
    {1.0, 0.15729920705028513},
    {2.5, 0.0004069520174449589},
    {3.99, 1.6739211364520814e-08},
    {4.0, 1.541725790028002e-08},
    {4.01, 1.4196939421371052e-08},
    {6.0, 2.1519736712498913e-17},
    {10.0, 2.088487583762545e-45},
    {20.0, 5.395865611607901e-176},
    {26.5, 2.2109076642637343e-307},
};
const Ref kQuantRefs[] = {
    {1e-300, -37.0470962993612},
    {1e-100, -21.273453560965326},
    {1e-20, -9.262340089798407},
    {9.99e-17, -8.222202174339422},
    {1e-16, -8.222082216130435},
    {1e-10, -6.361340902404057},
    {1e-05, -4.264890793922825},
    {0.001, -3.0902323061678136},
    {0.01, -2.326347874040841},
    {0.0101, -2.3226121020539177},
    {0.025, -1.9599639845400543},
    {0.1, -1.2815515655446004},
    {0.3, -0.5244005127080408},
    {0.5, 0.0},
    {0.7, 0.5244005127080407},
    {0.9, 1.2815515655446006},
    {0.975, 1.9599639845400538},
    {0.99, 2.3263478740408408},
    {0.999, 3.090232306167813},
    {0.999999, 4.753424308817087},
    {0.9999999999, 6.361340889697422},
};
const LogRef kLogRefs[] = {
    {-40.0, -804.6084420137538, -0.0},
    {-20.0, -203.91715537109727, -2.7536241186062337e-89},
    {-6.0, -20.736768949974707, -9.865876455243758e-10},
    {-5.0, -15.064998393988725, -2.866516129637636e-07},
    {-4.999, -15.059812373671576, -2.881420556593318e-07},
    {-1.0, -1.8410216450092636, -0.17275377902344988},
    {0.0, -0.6931471805599453, -0.6931471805599453},
    {0.5, -0.3689464152886564, -1.1759117615936185},
    {4.999, -2.881420556593318e-07, -15.059812373671576},
    {5.0, -2.866516129637636e-07, -15.064998393988725},
    {6.0, -9.865876455243758e-10, -20.736768949974707},
    {12.0, -1.776482112077679e-33, -75.4106730015688},
    {30.0, -4.906713927148187e-198, -454.3212439563432},
};
const Ref kMillsRefs[] = {
    {-11.0, 4.719609746530866e+26},
    {-10.0, 1.2996129473592023e+22},
    {-3.0, 225.33489622034912},
    {0.0, 1.2533141373155003},
    {1.0, 0.6556795424187984},
    {4.999, 0.1928440706982449},
    {5.0, 0.19280810471531576},
    {7.0, 0.14010418345305023},
    {15.0, 0.06637423582325018},
    {40.0, 0.02498440420572057},
    {1000000.0, 9.99999999999e-07},
};

// e^(-z^2) is taken of -z^2 formed in double precision, whose rounding error
// (z^2 times 2^-53) becomes a relative error of the exponential; zexp's
// one-constant reduction adds about as much again. Cody's rational forms are
// accurate to a few units of roundoff.
double erfcTolerance(double z) { return (4 + 2 * z * z) * DBL_EPSILON; }

}  // namespace

TEST(Erfc, CodyApproximationsMatchHighPrecision) {
  // Checks the coefficient sets of all three intervals and their break points.
  for (const Ref& r : kErfcRefs)
    EXPECT_NEAR(zerfcpos(r.x) / r.value, 1.0, erfcTolerance(r.x)) << "z = " << r.x;
  EXPECT_EQ(zerfcpos(27.0), 0.0);  // -z^2 below -708.3964185
  EXPECT_EQ(zerfcpos(2000.0), 0.0);
}

TEST(NormCdf, MatchesHighPrecision) {
  for (const Ref& r : kCdfRefs) {
    const double z = r.x * 0.7071067811865476;
    EXPECT_NEAR(znormcdf(r.x) / r.value, 1.0, erfcTolerance(z)) << "x = " << r.x;
  }
}

TEST(NormCdf, Edges) {
  EXPECT_EQ(znormcdf(0.0), 0.5);
  EXPECT_EQ(znormcdf(-40.0), 0.0);  // the exponential is below -708.3964185
  EXPECT_EQ(znormcdf(1500.0), 1.0);
  EXPECT_EQ(znormcdf(-1e-17), 0.5);
  EXPECT_EQ(znormcdf(1e-17), 0.5);
  EXPECT_EQ(znormcdf(-std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(znormcdf(std::numeric_limits<double>::infinity()), 1.0);
  // A NaN stays a NaN (halving by exponent arithmetic would make it finite).
  EXPECT_TRUE(std::isnan(znormcdf(kNaN)));
  EXPECT_TRUE(std::isnan(znormcdf(-kNaN)));
}

TEST(NormQuant, MatchesHighPrecision) {
  for (const Ref& r : kQuantRefs) {
    // The rational forms are good to a few units of roundoff in z; below 1e-16
    // the Newton iteration stops within 1e-12 |ln p| in ln Phi and then takes
    // one more step, leaving an error far below roundoff of ln Phi, whose own
    // error (|ln p| units of roundoff) divided by d ln Phi / dz ~ |z| bounds it.
    const double tol = 8 * DBL_EPSILON * std::fmax(1.0, std::fabs(r.value)) + 1e-16;
    EXPECT_NEAR(znormquant(r.x), r.value, tol) << "p = " << r.x;
  }
}

TEST(NormQuant, FixedValuesAndBranches) {
  EXPECT_EQ(znormquant(0.0), -37.64030867301702);
  EXPECT_EQ(znormquant(1.0), 7.941345326170997);
  EXPECT_EQ(znormquant(1 - 1e-17), 7.941345326170997);  // exactly 1 in double precision
  EXPECT_EQ(std::fabs(znormquant(0.5)), 0.0);
  EXPECT_NEAR(znormquant(1e-20), -9.262340089798407, 1e-14);
}

TEST(NormLogCdf, MatchesHighPrecision) {
  for (const LogRef& r : kLogRefs) {
    double lc = 1, ls = 1, lp = 1;
    ASSERT_EQ(znormlogcdf(r.x, &lc, &ls, &lp), 0) << r.x;
    // Logarithms of tails: absolute error of the log of the smaller tail is its
    // relative error (erfcTolerance); the larger tail comes through log1p of
    // e^(small), relatively as accurate as the small tail itself.
    const double z = std::fabs(r.x) * 0.7071067811865476;
    const double tol = erfcTolerance(z);
    EXPECT_NEAR(lc, r.logcdf, tol * std::fmax(1.0, std::fabs(r.logcdf))) << "x = " << r.x;
    EXPECT_NEAR(ls, r.logsdf, tol * std::fmax(1e-300, std::fabs(r.logsdf)) + 1e-300) << "x = " << r.x;
    EXPECT_EQ(lp, -0.5 * r.x * r.x - 0.9189385332046728);
  }
}

TEST(NormLogCdf, ThroughTheMillsRatioAtMinusSix) {
  double lc, ls, lp;
  ASSERT_EQ(znormlogcdf(-6.0, &lc, &ls, &lp), 0);
  EXPECT_NEAR(lc, -20.736768949974707, 1e-13);
  EXPECT_NEAR(ls, -9.865876455243758e-10, 1e-22);
}

TEST(MillsRatio, MatchesHighPrecision) {
  for (const Ref& r : kMillsRefs) {
    double v = 0;
    ASSERT_EQ(zmillsratio(r.x, &v), 0) << r.x;
    // Below 5: 1 / phi through zexp (roundoff of x^2 / 2 enters relatively, as
    // for erfc) times Phi(-x); from 5 on the continued fraction stops at a
    // relative change of 2^-54.
    const double tol = r.x < 5 ? erfcTolerance(r.x) : 8 * DBL_EPSILON;
    EXPECT_NEAR(v / r.value, 1.0, tol) << "x = " << r.x;
  }
}

TEST(MillsRatio, BranchesAndNaN) {
  // 4.999 uses tail over density, 5 the continued fraction: both near 0.1928.
  double a, b;
  zmillsratio(4.999, &a);
  zmillsratio(5.0, &b);
  EXPECT_GT(a, b);
  double r;
  EXPECT_EQ(zmillsratio(kNaN, &r), 0);  // a NaN takes the first form
  // Below -10 the tail factor is taken as 1: exactly 1 / phi(x).
  zmillsratio(-11.0, &r);
  EXPECT_NEAR(r, 4.719609746530866e+26, 4.7e26 * erfcTolerance(11.0));
}
