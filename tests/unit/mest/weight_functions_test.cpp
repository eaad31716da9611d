// The ten M weight-function families against values computed from psi alone
// (data/make_weight_cases.py), their symmetry, the branch ends and the option
// defaults.
#include "mest/weight_functions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frame/proc_ctx.h"

namespace {

struct WeightCase {
  int32_t code;
  double a, b, c, u;
  double w, dpsi, rho;
};

const WeightCase kCases[] = {
#include "unit/mest/data/weight_cases.inc"
};

// A context whose M block carries one family and its constants.
struct MCtx {
  MBlock block{};
  ProcCtx ctx{};
  MCtx(int32_t code, double a, double b, double c) {
    block.weightFunction = code;
    block.a = a;
    block.b = b;
    block.c = c;
    ctx.mBlock = &block;
  }
};

// The formulas take a few roundings each; where they subtract nearly equal
// terms (1 - cos t, 1 - (1 - t^2)^3, c - |u|) the absolute error is bounded by
// a few ulps of the larger term, which is at most of order c^2.
double tolerance(double expected, double scale) { return 8e-16 * std::fabs(expected) + 2e-15 * scale; }

TEST(MWeightFunctions, MatchPsiDerivedValuesOnBranchTable) {
  for (const WeightCase& k : kCases) {
    MCtx m(k.code, k.a, k.b, k.c);
    const double c2 = std::max(1.0, std::max(k.c * k.c, k.a * (k.b + k.c)));
    SCOPED_TRACE(testing::Message() << zmwfamily(k.code)->keyword << " u=" << k.u);
    EXPECT_NEAR(zmwgt(&m.ctx, k.u), k.w, tolerance(k.w, 1.0));
    EXPECT_NEAR(zmdpsi(&m.ctx, k.u), k.dpsi, tolerance(k.dpsi, 1.0));
    EXPECT_NEAR(zmrho(&m.ctx, k.u), k.rho, tolerance(k.rho, c2));
  }
}

TEST(MWeightFunctions, AreEvenInU) {
  for (const WeightCase& k : kCases) {
    MCtx m(k.code, k.a, k.b, k.c);
    SCOPED_TRACE(testing::Message() << zmwfamily(k.code)->keyword << " u=" << k.u);
    EXPECT_EQ(zmwgt(&m.ctx, -k.u), zmwgt(&m.ctx, k.u));
    EXPECT_EQ(zmdpsi(&m.ctx, -k.u), zmdpsi(&m.ctx, k.u));
    EXPECT_EQ(zmrho(&m.ctx, -k.u), zmrho(&m.ctx, k.u));
  }
}

// Exactly at a branch end, where the first case that holds decides.
TEST(MWeightFunctions, ValuesAtBranchEnds) {
  struct End {
    int32_t code;
    double a, b, c, u, w, dpsi, rho;
  };
  const double pic = 3.141592653589793 * 1.339;
  const End ends[] = {
      {kWfHuber, -1, -1, 1.345, 1.345, 1.0, 0.0, 1.345 * 1.345 / 2},
      {kWfBisquare, -1, -1, 4.685, 4.685, 0.0, 0.0, 4.685 * 4.685 / 6},
      {kWfTalworth, -1, -1, 2.795, 2.795, 0.0, 0.0, 2.795 * 2.795 / 2},
      {kWfAndrews, -1, -1, 1.339, pic, 0.0, 0.0, 2 * 1.339 * 1.339},
      {kWfHampel, 2, 4, 8, 2.0, 1.0, 0.0, 4.0},
      {kWfHampel, 2, 4, 8, 4.0, 0.5, 0.0, 8.0},
      {kWfHampel, 2, 4, 8, 8.0, 0.0, 2.0 / (4.0 - 8.0), 12.0},
      {kWfHampel, 2, 4, 8, 8.5, 0.0, 0.0, 12.0},
  };
  for (const End& e : ends) {
    MCtx m(e.code, e.a, e.b, e.c);
    for (double u : {e.u, -e.u}) {
      SCOPED_TRACE(testing::Message() << zmwfamily(e.code)->keyword << " u=" << u);
      EXPECT_DOUBLE_EQ(zmwgt(&m.ctx, u), e.w);
      EXPECT_DOUBLE_EQ(zmdpsi(&m.ctx, u), e.dpsi);
      EXPECT_DOUBLE_EQ(zmrho(&m.ctx, u), e.rho);
    }
  }
}

TEST(MWeightFunctions, ZeroFormsBelowTinyResidual) {
  const double tiny = 1.110223024625157e-16;
  const double below = std::nextafter(tiny, 0.0);
  MCtx andrews(kWfAndrews, -1, -1, 1.339), logistic(kWfLogistic, -1, -1, 1.205), median(kWfMedian, -1, -1, 100);
  EXPECT_EQ(zmwgt(&andrews.ctx, below), 1.0);
  EXPECT_EQ(zmwgt(&logistic.ctx, -below), 1.0);
  EXPECT_EQ(zmwgt(&median.ctx, below), 100.0);
  EXPECT_EQ(zmdpsi(&median.ctx, below), 100.0);
  EXPECT_EQ(zmrho(&median.ctx, below), 0.0);
  EXPECT_EQ(zmwgt(&median.ctx, tiny), 1.0 / tiny);
  EXPECT_EQ(zmdpsi(&median.ctx, tiny), 0.0);
  EXPECT_EQ(zmrho(&median.ctx, tiny), tiny);
}

TEST(MWeightFunctions, CodeOutsideFamiliesGivesZero) {
  for (int32_t code : {0, 11, -3}) {
    MCtx m(code, 2, 4, 8);
    EXPECT_EQ(zmwfamily(code), nullptr);
    for (double u : {0.0, 1.5, -40.0}) {
      EXPECT_EQ(zmwgt(&m.ctx, u), 0.0);
      EXPECT_EQ(zmdpsi(&m.ctx, u), 0.0);
      EXPECT_EQ(zmrho(&m.ctx, u), 0.0);
    }
  }
}

TEST(MWeightFunctions, DefaultsFillOnlyNegativeConstantsTheFamilyReads) {
  struct Case {
    int32_t code;
    double a, b, c;
    int32_t wantCode;
    double wantA, wantB, wantC;
  } cases[] = {
      {0, -1, -1, -1, kWfBisquare, -1, -1, 4.685},   // no family named
      {kWfHuber, -1, -1, -1, kWfHuber, -1, -1, 1.345},
      {kWfHuber, -1, -1, 0.0, kWfHuber, -1, -1, 0.0},  // 0 is a value
      {kWfWelsch, 3, 5, -2, kWfWelsch, 3, 5, 2.985},   // a, b not read
      {kWfHampel, 1.5, -1, -1, kWfHampel, 1.5, 4, 8},  // one by one
      {kWfHampel, -1, 6, -0.5, kWfHampel, 2, 6, 8},
      {kWfAndrews, -1, -1, -1, kWfAndrews, -1, -1, 1.339},
      {kWfCauchy, -1, -1, -1, kWfCauchy, -1, -1, 2.385},
      {kWfFair, -1, -1, -1, kWfFair, -1, -1, 1.4},
      {kWfLogistic, -1, -1, -1, kWfLogistic, -1, -1, 1.205},
      {kWfTalworth, -1, -1, -1, kWfTalworth, -1, -1, 2.795},
      {kWfMedian, -1, -1, -1, kWfMedian, -1, -1, 100},
  };
  for (Case k : cases) {
    zmwdefaults(&k.code, &k.a, &k.b, &k.c);
    EXPECT_EQ(k.code, k.wantCode);
    EXPECT_EQ(k.a, k.wantA);
    EXPECT_EQ(k.b, k.wantB);
    EXPECT_EQ(k.c, k.wantC);
  }
}

}  // namespace
