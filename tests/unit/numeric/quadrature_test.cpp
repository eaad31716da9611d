#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "numeric/quadrature.h"

namespace {

// Reference nodes and weights: data/make_qk15.py computes the pair from its
// definition (Legendre and Stieltjes polynomial roots, exact moments) at 60 digits.
const double kRefNodes[8] = {0.9914553711208126, 0.9491079123427585, 0.8648644233597691, 0.7415311855993945,
                             0.5860872354676911, 0.4058451513773972, 0.20778495500789848, 0.0};
const double kRefKronrod[8] = {0.022935322010529224, 0.06309209262997856, 0.10479001032225019,
                               0.14065325971552592, 0.1690047266392679,  0.19035057806478542,
                               0.20443294007529889, 0.20948214108472782};
const double kRefGauss[4] = {0.1294849661688697, 0.27970539148927664, 0.3818300505051189, 0.4179591836734694};

// Integrand context: counts calls and keeps the evaluation points' extremes.
struct Probe {
  double (*g)(double);
  int calls = 0;
  double xmin = INFINITY, xmax = -INFINITY;
};
double probe(double x, void* ctx) {
  auto* p = static_cast<Probe*>(ctx);
  ++p->calls;
  p->xmin = std::fmin(p->xmin, x);
  p->xmax = std::fmax(p->xmax, x);
  return p->g(x);
}

struct Outcome {
  int32_t status;
  double result, abserr, fmin, fmax;
  int32_t count, neval;
  std::vector<double> work;
};

Outcome integrate(Probe& p, double a, double b, double eps, int32_t limit = 500, int32_t count = 1,
              const std::vector<double>& breaks = {}) {
  Outcome r{};
  r.work.assign(6 * limit + 16, 0.0);
  for (size_t k = 0; k < breaks.size(); ++k) r.work[6 * k] = breaks[k];
  r.count = count;
  r.neval = -1;
  r.status = zqadapt(probe, &p, a, b, eps, &r.result, &r.abserr, &r.count, 0, r.work.data(), limit, &r.fmin,
                     &r.fmax, &r.neval);
  return r;
}

double one(double) { return 1.0; }
double normalDensity(double x) { return std::exp(-0.5 * x * x) / std::sqrt(2 * M_PI); }
double invSqrt(double x) { return 1 / std::sqrt(x); }
double inverse(double x) { return 1 / x; }
// 1/d^2 around sqrt(2), with d never 0: x - x0 is a multiple of 2^-52 near x0.
double poleAtSqrt2(double x) {
  const double d = (x - 1.4142135623730951) - 0x1p-53;
  return 1 / (d * d);
}
// A spike on the first two ulps of [1, 2], then -2e14 up to 1.5 and 2.2e14 beyond.
double spike(double x) { return x <= 1.0 + 0x1p-51 ? 1e30 : x < 1.5 ? -2e14 : 2.2e14; }
double fastWave(double x) { return std::sin(1000 * x); }
double cubic(double x) { return x * x * x - 2 * x; }

}  // namespace

TEST(Qk15, TabulatedPairMatchesItsDefinition) {
  // Both sides are the correctly rounded doubles of the same real numbers.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(kQk15Nodes[i], kRefNodes[i]) << i;
    EXPECT_EQ(kQk15KronrodWeights[i], kRefKronrod[i]) << i;
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(kQk15GaussWeights[i], kRefGauss[i]) << i;
}

TEST(Qk15, RuleOnAPolynomialAndItsOutputs) {
  // Without the change of variable's singular ends (a sub-interval inside
  // [lo, hi]) the transformed integrand is a polynomial of degree 7 in t,
  // integrated exactly by both rules: the raw error is rounding only.
  Probe p{cubic};
  double result, abserr, resabs, resasc, fmin, fmax, scratch[16];
  zqk15(probe, &p, 0.5, 1.5, 0.0, 2.0, &result, &abserr, &resabs, &resasc, &fmin, &fmax, scratch);
  // Over [0.5, 1.5] of x(t) = 2 - 0.5 (t - 2)^2 (3 + (t - 2)): the exact
  // integral of cubic(x(t)) x'(t) is the integral of cubic over [x(0.5), x(1.5)].
  auto X = [](double t) {
    const double u = (t - 2) / 2;
    return 2 - 2 * u * u * (3 + 2 * u);
  };
  auto F = [](double x) { return x * x * x * x / 4 - x * x; };
  EXPECT_NEAR(result, F(X(1.5)) - F(X(0.5)), 1e-14);
  EXPECT_EQ(p.calls, 15);
  EXPECT_LE(abserr, 1e-13);
  EXPECT_GT(resabs, 0.0);
  EXPECT_LE(fmin, fmax);
  EXPECT_GE(p.xmin, X(0.5));
  EXPECT_LE(p.xmax, X(1.5));
}

TEST(Qadapt, EmptyInterval) {
  Probe p{one};
  Outcome r = integrate(p, 2.0, 2.0, 1e-10);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.result, 0.0);
  EXPECT_EQ(r.abserr, 0.0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.neval, 1);
  EXPECT_EQ(p.calls, 1);
  EXPECT_EQ(r.fmin, 1.0);
  EXPECT_EQ(r.fmax, 1.0);
}

TEST(Qadapt, ArgumentChecks) {
  struct Case {
    double eps;
    int32_t count;
    std::vector<double> breaks;
    int32_t status;
  } cases[] = {
      {-1e-10, 1, {}, 7}, {1e-10, -1, {}, 7}, {1e-10, 20, {}, 7},  {1e-10, 21, {}, 7},
      {1e-10, 0, {0.0}, 8}, {1e-10, 2, {0.5, 1.0, 2.0}, 8}, {1e-10, 2, {0.0, 1.0, 1.5}, 8},
  };
  for (const Case& c : cases) {
    Probe p{one};
    Outcome r = integrate(p, 0.0, 2.0, c.eps, 20, c.count, c.breaks);
    EXPECT_EQ(r.status, c.status) << c.eps << ", " << c.count;
    EXPECT_EQ(r.neval, 0);
    EXPECT_EQ(r.count, c.count);  // not written
    EXPECT_EQ(p.calls, 0);
  }
}

TEST(Qadapt, ConstantNeedsNoBisection) {
  Probe p{one};
  Outcome r = integrate(p, 0.0, 10.0, 1e-10);
  EXPECT_EQ(r.status, 0);
  EXPECT_NEAR(r.result, 10.0, 1e-13);  // -6u(u+1) is integrated exactly, up to rounding
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.neval, 30);
  EXPECT_EQ(p.calls, 30);
  EXPECT_EQ(r.fmin, 1.0);
  EXPECT_EQ(r.fmax, 1.0);
}

TEST(Qadapt, NormalDensityOverZeroToTen) {
  Probe p{normalDensity};
  Outcome r = integrate(p, 0.0, 10.0, 1e-10);
  EXPECT_EQ(r.status, 0);
  // The mass beyond 10 is 7.6e-24; the estimate is conservative for this smooth integrand.
  EXPECT_NEAR(r.result, 0.5, 1e-10 * 0.5);
  EXPECT_LE(r.abserr, 1e-10 * 0.5);
  EXPECT_EQ(r.neval, p.calls);
  EXPECT_NEAR(r.fmax, normalDensity(0.0), 1e-6);  // the nodes come close to 0, never onto it
  EXPECT_GT(r.fmin, 0.0);
}

TEST(Qadapt, BreakpointsGiveTheInitialPartition) {
  Probe p{normalDensity};
  Outcome r = integrate(p, -3.0, 4.0, 1e-10, 100, 3, {-3.0, 0.0, 1.0, 4.0});
  EXPECT_EQ(r.status, 0);
  // Phi(4) - Phi(-3), by mpmath: 0.998618430726536785552.
  EXPECT_NEAR(r.result, 0.9986184307265368, 1e-10);
  EXPECT_GE(r.neval, 45);
}

TEST(Qadapt, EndSingularityIsNeverEvaluated) {
  Probe p{invSqrt};
  Outcome r = integrate(p, 0.0, 1.0, 1e-10);
  EXPECT_LE(r.status, 3);
  EXPECT_NEAR(r.result, 2.0, 1e-9);
  EXPECT_GT(p.xmin, 0.0);
  EXPECT_LE(p.xmax, 1.0);
}

TEST(Qadapt, NoProgressGivesFour) {
  // 1/x on [0, 1] diverges logarithmically: after the change of variable the
  // rule over [0, h] gives nearly the same estimate and error for every h, so
  // halving the end interval no longer changes the total error.
  Probe p{inverse};
  Outcome r = integrate(p, 0.0, 1.0, 1e-10);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.neval, p.calls);
  EXPECT_LT(r.count, 500);
}

TEST(Qadapt, RecordLimitGivesFive) {
  // 1600 periods need far more than 497 bisections.
  Probe p{fastWave};
  Outcome r = integrate(p, 0.0, 10.0, 1e-12);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.count, 500);
  EXPECT_EQ(r.neval, 30 + 497 * 30);  // the first pass, then two rules per bisection
  EXPECT_NEAR(r.fmin, -1.0, 1e-6);
  EXPECT_NEAR(r.fmax, 1.0, 1e-6);
}

TEST(Qadapt, SubintervalTooSmallGivesSix) {
  // A non-integrable pole inside the interval: the error of the interval
  // holding it grows as it shrinks, until it cannot be halved.
  Probe p{poleAtSqrt2};
  Outcome r = integrate(p, 1.0, 2.0, 1e-10);
  EXPECT_EQ(r.status, 6);
  EXPECT_LT(r.count, 500);
}

TEST(Qadapt, RecordLayoutAfterBisection) {
  // Two bisections of a peaked integrand: the records in use tile [a, b], the
  // record whose index equals the number of initial subintervals is skipped,
  // and the totals are the sums of the records' fields.
  Probe p{normalDensity};
  Outcome r = integrate(p, -8.0, 8.0, 1e-12);
  ASSERT_LE(r.status, 3);
  ASSERT_GT(r.count, 3);
  double sumR = 0, sumE = 0, length = 0;
  for (int32_t k = 0; k <= r.count; ++k) {  // the newest record has index count
    if (k == 2) {
      EXPECT_EQ(r.work[6 * k + 2], 0.0);  // never used
      continue;
    }
    const double* rec = &r.work[6 * k];
    length += rec[1] - rec[0];
    sumR += rec[3];
    sumE += std::fabs(rec[2]);
    EXPECT_EQ(rec[4], -8.0);
    EXPECT_EQ(rec[5], 8.0);
  }
  EXPECT_NEAR(length, 16.0, 1e-12);
  EXPECT_NEAR(sumR, r.result, 1e-14);
  EXPECT_NEAR(sumE, r.abserr, 1e-14 + 1e-9 * r.abserr);
  EXPECT_NEAR(r.result, 1.0, 1e-12);  // 1 - 2 Phi(-8) = 1 - 1.2e-15
}

TEST(Qadapt, UnhalvableSubintervalBelowTheToleranceIsSettled) {
  // Breakpoints make record 0 two ulps wide. Every record is constant, so its
  // error is the rule's floor 5.55e-15 * resabs: record 0 has the largest
  // (about 2.47) but stays below tol = 5.55e-15 * |result| (about 2.52)
  // because the other two records add 1e13 to the result, while their
  // opposite signs push the summed floors (3.63) above tol. Record 0 is
  // chosen, cannot be halved, and is settled.
  Probe p{spike};
  const double first = 1.0 + 0x1p-51;
  Outcome r = integrate(p, 1.0, 2.0, 0.0, 100, 3, {1.0, first, 1.5, 2.0});
  EXPECT_EQ(r.work[0], 1.0);
  EXPECT_EQ(r.work[1], first);
  EXPECT_EQ(r.work[2], 0.0);  // settled with error 0
  EXPECT_NEAR(r.work[3], 1e30 * (first - 1.0), 4e14 * 1e-15);  // its integral stays (exact rule)
  double fields = 0;
  for (int32_t k = 0; k < r.count; ++k) fields += std::fabs(r.work[6 * k + 2]);
  // The totals keep record 0's former error: about 5.55e-15 * 2.2e14.
  EXPECT_NEAR(r.abserr - fields, 5.551115123125785e-15 * 1e30 * (first - 1.0), 1e-3);
  // The halves of the other records settle at once; then no record has a
  // positive error, record 0 is taken by default and settled again, each
  // pass consuming a record slot, until the record limit.
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.count, 100);
}

TEST(Qadapt, ResumeRefinesTheSamePartition) {
  Probe p{normalDensity};
  Outcome r = integrate(p, 0.0, 10.0, 1e-3);
  ASSERT_LE(r.status, 3);
  const int32_t firstEvals = r.neval;
  const int32_t firstCount = r.count;
  r.status = zqadapt(probe, &p, 0.0, 10.0, 1e-12, &r.result, &r.abserr, &r.count, 1, r.work.data(), 500,
                     &r.fmin, &r.fmax, &r.neval);
  EXPECT_LE(r.status, 3);
  EXPECT_NEAR(r.result, 0.5, 1e-12);
  EXPECT_GE(r.count, firstCount);
  EXPECT_GT(r.neval, firstEvals);  // the evaluation count goes on
  EXPECT_EQ(r.neval, p.calls);
}
