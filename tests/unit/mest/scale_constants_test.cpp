// zeconst against mpmath quadratures of the same expectations
// (data/make_scale_constants.py, output in data/scale_constants.txt).
#include "numeric/scale_constants.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frame/proc_ctx.h"
#include "numeric/normal.h"
#include "support/host_fixture.h"

namespace {

// zqadapt works to relative accuracy 1e-10 on integrals of order 0.1 to 1;
// the published constants carry ten digits.
constexpr double kTol = 1e-9;

class ScaleConstants : public HostTest {
 protected:
  MBlock m{};
  SBlock s{};
  MmBlock mm{};
  ProcCtx ctx{};
  void SetUp() override {
    HostTest::SetUp();
    ctx.mBlock = &m;
    ctx.sBlock = &s;
    ctx.mmBlock = &mm;
  }
  int32_t run() {
    int32_t rc = 99;
    EXPECT_EQ(runStep([&] { rc = zeconst(&ctx); }), 0);
    return rc;
  }
  std::vector<int> messages() { return stepMessages(); }
  void mScale(int32_t method, double d) {
    ctx.methodM = 1;
    ctx.wantBeta = 1;
    m.scaleMethod = method;
    m.d = d;
  }
  void sChi(int32_t type, double c) {
    ctx.methodS = 1;
    s.chiFunction[0] = s.chiFunction[1] = s.chiFunction[2] = type;
    s.k0 = c;
  }
};

TEST_F(ScaleConstants, MScaleBetaOfTukeyAndHuberChi) {
  struct Case {
    int32_t method;
    double d, beta;
  } cases[] = {
      {kScaleTukey, 2.5, 0.966136179974755},
      {kScaleTukey, 1.5, 0.57612772568156415},
      {kScaleHuber, 2.5, 0.488779991726403},
      {kScaleHuber, 1.2, 0.3176073889176961},
      {kScaleMed, 2.5, 1.0},  // g = 1: the normal mass of [-10, 10]
  };
  for (const Case& k : cases) {
    mScale(k.method, k.d);
    ASSERT_EQ(run(), 0);
    EXPECT_NEAR(ctx.chiBeta, k.beta, kTol) << k.method << " d=" << k.d;
  }
  // The Huber constant equals the closed form the M scale uses.
  const double d = 2.5;
  const double closed =
      (d * d - 0.5) + znormcdf(d) * (1 - d * d) - d * 0.3989422804014327 * std::exp(-d * d / 2);
  mScale(kScaleHuber, d);
  ASSERT_EQ(run(), 0);
  EXPECT_NEAR(ctx.chiBeta, closed, 1e-12);
}

TEST_F(ScaleConstants, SChiBetaAndEfficiency) {
  struct Case {
    int32_t type;
    double c, beta, eff;
  } cases[] = {
      {kChiTukey, 2.9366, 0.2500492578, 0.7589475622},
      {kChiYohai, 0.7405, 0.4455021198, 0.7273300486},
  };
  for (const Case& k : cases) {
    sChi(k.type, k.c);
    ctx.wantBeta = 1;
    ASSERT_EQ(run(), 0);
    EXPECT_NEAR(ctx.chiBeta, k.beta, 1e-8);
    ctx.wantBeta = 0;
    ctx.wantEfficiency = 1;
    ASSERT_EQ(run(), 0);
    EXPECT_NEAR(ctx.sEfficiency, k.eff, 1e-8);
    ctx.wantEfficiency = 0;
  }
  sChi(kChiTukey, 1.547645);
  ctx.wantBeta = 1;
  ASSERT_EQ(run(), 0);
  EXPECT_NEAR(ctx.chiBeta, 0.5, 1e-8);
}

// The S start of MM asks for the S chi although the method is MM.
TEST_F(ScaleConstants, SStartOfMMUsesTheSChi) {
  ctx.methodMM = 1;
  ctx.wantBeta = ctx.wantSChi = 1;
  s.chiFunction[0] = kChiTukey;
  s.k0 = 2.9366;
  mm.chiFunction[0] = kChiYohai;
  mm.c0 = 0.7405;
  ASSERT_EQ(run(), 0);
  EXPECT_NEAR(ctx.chiBeta, 0.2500492578, 1e-8);
  ctx.wantSChi = 0;
  ASSERT_EQ(run(), 0);
  EXPECT_NEAR(ctx.chiBeta, 0.4455021198, 1e-8);
}

TEST_F(ScaleConstants, LambdaOfMWeightFunction) {
  struct Case {
    int32_t code;
    double c, lambda;
  } cases[] = {
      {kWfBisquare, 4.685, 0.79766108670180262},
      {kWfHuber, 1.345, 0.86460477988524783},
  };
  ctx.methodM = 1;
  ctx.wantLambda = 1;
  for (const Case& k : cases) {
    m.weightFunction = k.code;
    m.c = k.c;
    ASSERT_EQ(run(), 0);
    EXPECT_NEAR(m.lambda, k.lambda, kTol);
  }
}

// Type 3 has chi 1 and psi 0: the efficiency's denominator vanishes.
TEST_F(ScaleConstants, UnknownSChiFailsTheEfficiency) {
  sChi(3, 2.0);
  ctx.wantBeta = 1;
  ASSERT_EQ(run(), 0);
  EXPECT_NEAR(ctx.chiBeta, 1.0, kTol);
  ctx.wantBeta = 0;
  ctx.wantEfficiency = 1;
  ctx.sEfficiency = 7.0;
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(ctx.sEfficiency, 7.0);
  EXPECT_EQ(messages(), std::vector<int>{212});
}

// A pool that forwards to another and counts the blocks it holds.
struct CountingPool {
  HostPool base;
  HostPool* inner;
  int live = 0;
  static void* alloc(HostPool* p, int64_t size, uint32_t flags) {
    auto* self = reinterpret_cast<CountingPool*>(p);
    void* b = self->inner->vtbl->alloc(self->inner, size, flags);
    if (b) ++self->live;
    return b;
  }
  static int32_t free(HostPool* p, void* block, int64_t size, int32_t how) {
    auto* self = reinterpret_cast<CountingPool*>(p);
    --self->live;
    return self->inner->vtbl->free(self->inner, block, size, how);
  }
  static constexpr HostPoolVtbl kVtbl{alloc, free};
  explicit CountingPool(HostPool* in) : base{&kVtbl}, inner(in) {}
};

// The work area goes back to its pool on the success and the failure paths.
TEST_F(ScaleConstants, WorkAreaReturnedOnEveryPath) {
  CountingPool counting(gHostCtx->pools[0]);
  HostPool* saved = gHostCtx->pools[0];
  gHostCtx->pools[0] = &counting.base;
  mScale(kScaleTukey, 2.5);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(counting.live, 0);
  sChi(3, 2.0);
  ctx.methodM = 0;
  ctx.wantBeta = 0;
  ctx.wantEfficiency = 1;
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(counting.live, 0);
  gHostCtx->pools[0] = saved;
}

TEST_F(ScaleConstants, WorkAreaShortageEndsTheStep) {
  vorn::HostOptions o;
  o.failAllocAt = 1;
  start(o);
  mScale(kScaleTukey, 2.5);
  EXPECT_EQ(runStep([&] { zeconst(&ctx); }), 1016);
}

}  // namespace
