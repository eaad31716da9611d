// The MM chi families at their branch points, psi and psi' against
// numerical derivatives of rho, and the normal expectations that zeconst
// integrates from them.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/proc_ctx.h"
#include "mest/expectations.h"
#include "smm/mm.h"
#include "support/host_fixture.h"

namespace {

class MmChi : public HostTest {
 protected:
  MmBlock mm{};
  ProcCtx ctx{};
  void SetUp() override {
    HostTest::SetUp();
    ctx.mmBlock = &mm;
    ctx.methodMM = 1;
  }
  void chi(int32_t type, double c1, double c0 = 1.0) {
    mm.chiFunction[0] = mm.chiFunction[1] = mm.chiFunction[2] = type;
    mm.c1 = c1;
    mm.c0 = c0;
  }
};

TEST_F(MmChi, BranchPoints) {
  const double c = 2.0;
  struct Case {
    const char* name;
    int32_t type;
    double u, weight, dpsi, rho, tol;
  } cases[] = {
      {"Tukey at 0", kChiTukey, 0.0, 1.0, 1.0, 0.0, 0.0},
      {"Yohai at 0", kChiYohai, 0.0, 1.0, 1.0, 0.0, 0.0},
      {"Tukey at c: upper range", kChiTukey, c, 0.0, 0.0, c * c / 6.0, 0.0},
      {"Tukey at -c", kChiTukey, -c, 0.0, 0.0, c * c / 6.0, 0.0},
      // The middle polynomials at 2c equal the inner pieces up to rounding.
      {"Yohai at 2c", kChiYohai, 2.0 * c, 1.0, 1.0, 2.0 * c * c, 1e-12},
      {"Yohai at 3c: outer range", kChiYohai, 3.0 * c, 0.0, 0.0, 3.25 * c * c, 0.0},
      {"Yohai beyond 3c", kChiYohai, -7.0 * c, 0.0, 0.0, 3.25 * c * c, 0.0},
      {"unknown chi type", 3, 0.5, 0.0, 0.0, 0.0, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    chi(k.type, c);
    EXPECT_NEAR(zmmwgt(&ctx, k.u), k.weight, k.tol);
    EXPECT_NEAR(zmmdpsi(&ctx, k.u), k.dpsi, k.tol);
    EXPECT_NEAR(zmmrho(&ctx, k.u), k.rho, k.tol * 10);
  }
  // A scaled residual that is not a number falls into the outer range.
  chi(kChiTukey, c);
  EXPECT_EQ(zmmrho(&ctx, std::nan("")), c * c / 6.0);
  EXPECT_EQ(zmmwgt(&ctx, std::nan("")), 0.0);
}

// psi = u w(u) is the derivative of rho and psi' that of psi, on both sides
// of every branch point; central differences with h = 1e-5 are good to
// about 1e-8 on these smooth pieces.
TEST_F(MmChi, PsiIsTheDerivativeOfRho) {
  const double h = 1e-5;
  for (int32_t type : {kChiTukey, kChiYohai}) {
    const double c = type == kChiTukey ? 3.44 : 0.8679;
    chi(type, c);
    for (double t = -3.3; t <= 3.3; t += 0.0731) {
      const double u = t * c;
      SCOPED_TRACE(testing::Message() << "type " << type << " u " << u);
      const double drho = (zmmrho(&ctx, u + h) - zmmrho(&ctx, u - h)) / (2 * h);
      EXPECT_NEAR(u * zmmwgt(&ctx, u), drho, 1e-7 * c);
      const double dpsi = ((u + h) * zmmwgt(&ctx, u + h) - (u - h) * zmmwgt(&ctx, u - h)) / (2 * h);
      EXPECT_NEAR(zmmdpsi(&ctx, u), dpsi, 1e-6);
    }
  }
  // Tukey's psi' is negative between c / sqrt(5) and c.
  chi(kChiTukey, 3.44);
  EXPECT_GT(zmmdpsi(&ctx, 3.44 / std::sqrt(5.0) - 0.01), 0.0);
  EXPECT_LT(zmmdpsi(&ctx, 3.44 / std::sqrt(5.0) + 0.01), 0.0);
  EXPECT_LT(zmmdpsi(&ctx, 3.43), 0.0);
}

// Lambda = E psi^2 / E psi' and beta = E chi0 under the standard normal;
// the reference values are robustbase's and the published constants, to
// the quadrature's relative accuracy (1e-10) on ten printed digits.
TEST_F(MmChi, NormalExpectations) {
  struct Case {
    int32_t type;
    double c1, c0;
    bool lambda;
    double want;
  } cases[] = {
      {kChiTukey, 3.44, 1.0, true, 0.7058069051},
      {kChiYohai, 0.8679, 1.0, true, 0.9528524006},
      {kChiTukey, 3.44, 2.9366, false, 0.2500492578},
      {kChiTukey, 3.44, 3.44, false, 0.1982830894},
      {kChiYohai, 0.8679, 0.7405, false, 0.4455021198},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.type << " " << k.c1 << " " << k.c0);
    chi(k.type, k.c1, k.c0);
    const LossFamily* f = zchifamily(k.type);
    int32_t rc = 99;
    double got = 0.0;
    EXPECT_EQ(runStep([&] {
                rc = k.lambda ? zexpectlambda(&ctx, f, zchiconsts(k.c1), &got)
                              : zexpectbeta(&ctx, f->chi, zchiconsts(k.c0), &got);
              }),
              0);
    EXPECT_EQ(rc, 0);
    EXPECT_NEAR(got, k.want, 1e-9);
  }
}

}  // namespace
