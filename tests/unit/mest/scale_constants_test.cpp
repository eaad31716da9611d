// The normal expectations of the loss functions (zeconst through the
// estimators' tables) against mpmath quadratures of the same expectations
// (data/make_scale_constants.py, output in data/scale_constants.txt).
#include "mest/expectations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frame/proc_ctx.h"
#include "mest/weight_functions.h"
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
  template <typename F>
  int32_t run(F expectation) {
    int32_t rc = 99;
    EXPECT_EQ(runStep([&] { rc = expectation(); }), 0);
    return rc;
  }
  std::vector<int> messages() { return stepMessages(); }
  // beta of the M scale's chi, into ctx.chiBeta as the M fit keeps it.
  int32_t mScaleBeta(int32_t method, double d) {
    m.scaleMethod = method;
    m.d = d;
    return run([&] { return zexpectbeta(&ctx, zmscalechi(&m), zchiconsts(d), &ctx.chiBeta); });
  }
  int32_t sBeta(int32_t type, double c) {
    const LossFamily* f = zchifamily(type);
    return run([&] { return zexpectbeta(&ctx, f ? f->chi : nullptr, zchiconsts(c), &ctx.chiBeta); });
  }
  int32_t sEfficiency(int32_t type, double c) {
    return run([&] { return zexpectefficiency(&ctx, zchifamily(type), c, &ctx.sEfficiency); });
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
    ASSERT_EQ(mScaleBeta(k.method, k.d), 0);
    EXPECT_NEAR(ctx.chiBeta, k.beta, kTol) << k.method << " d=" << k.d;
  }
  // The Huber constant equals the closed form the M scale uses.
  const double d = 2.5;
  const double closed =
      (d * d - 0.5) + znormcdf(d) * (1 - d * d) - d * 0.3989422804014327 * std::exp(-d * d / 2);
  ASSERT_EQ(mScaleBeta(kScaleHuber, d), 0);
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
    ASSERT_EQ(sBeta(k.type, k.c), 0);
    EXPECT_NEAR(ctx.chiBeta, k.beta, 1e-8);
    ASSERT_EQ(sEfficiency(k.type, k.c), 0);
    EXPECT_NEAR(ctx.sEfficiency, k.eff, 1e-8);
  }
  ASSERT_EQ(sBeta(kChiTukey, 1.547645), 0);
  EXPECT_NEAR(ctx.chiBeta, 0.5, 1e-8);
}

TEST_F(ScaleConstants, LambdaOfMWeightFunction) {
  struct Case {
    int32_t code;
    double c, lambda;
  } cases[] = {
      {kWfBisquare, 4.685, 0.79766108670180262},
      {kWfHuber, 1.345, 0.86460477988524783},
  };
  for (const Case& k : cases) {
    m.weightFunction = k.code;
    m.c = k.c;
    ASSERT_EQ(run([&] { return zexpectlambda(&ctx, zmwfamily(k.code), zmconsts(&ctx), &m.lambda); }), 0);
    EXPECT_NEAR(m.lambda, k.lambda, kTol);
  }
}

// Type 3 has chi 1 and psi 0: the efficiency's denominator vanishes.
TEST_F(ScaleConstants, UnknownSChiFailsTheEfficiency) {
  ASSERT_EQ(sBeta(3, 2.0), 0);
  EXPECT_NEAR(ctx.chiBeta, 1.0, kTol);
  ctx.sEfficiency = 7.0;
  EXPECT_EQ(sEfficiency(3, 2.0), -1);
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
  EXPECT_EQ(mScaleBeta(kScaleTukey, 2.5), 0);
  EXPECT_EQ(counting.live, 0);
  EXPECT_EQ(sEfficiency(3, 2.0), -1);
  EXPECT_EQ(counting.live, 0);
  gHostCtx->pools[0] = saved;
}

TEST_F(ScaleConstants, WorkAreaShortageEndsTheStep) {
  vorn::HostOptions o;
  o.failAllocAt = 1;
  start(o);
  m.scaleMethod = kScaleTukey;
  EXPECT_EQ(runStep([&] { zexpectbeta(&ctx, zmscalechi(&m), zchiconsts(2.5), &ctx.chiBeta); }), 1016);
}

}  // namespace
