// The chi families of MM estimation, one record each. The range tests put
// the bound on the left (c > a), so a scaled residual that is not a number
// falls into the outer range of its family.
#include <cmath>

#include "frame/proc_ctx.h"
#include "smm/mm.h"
#include "smm/s_chi.h"

namespace {

// Tukey's bisquare: psi(u) = u (1 - v^2)^2 inside c, v = u / c.
double tukeyWeight(double u, double c) {
  if (c > std::fabs(u)) {
    const double v = u / c, s = 1.0 - v * v;
    return s * s;
  }
  return 0.0;
}
double tukeyDpsi(double u, double c) {
  if (c > std::fabs(u)) {
    const double v2 = (u / c) * (u / c);
    return (1.0 - v2) * (1.0 - 5.0 * v2);
  }
  return 0.0;
}
double tukeyRho(double u, double c) {
  const double a = std::fabs(u);
  if (c > a) {
    const double v2 = (u / c) * (u / c), a2 = a * a;
    return a2 / 2.0 - a2 * v2 / 2.0 + a2 * v2 * v2 / 6.0;
  }
  return c * c / 6.0;
}

// Yohai's optimal function: psi(u) = u inside 2c, polynomial up to 3c, 0
// beyond; the polynomials in Horner form in v^2 from the highest power down.
double yohaiWeight(double u, double c) {
  const double a = std::fabs(u);
  if (2.0 * c > a) return 1.0;
  if (3.0 * c > a) {
    const double v2 = (u / c) * (u / c);
    return ((0.016 * v2 - 0.312) * v2 + 1.728) * v2 - 1.944;
  }
  return 0.0;
}
double yohaiDpsi(double u, double c) {
  const double a = std::fabs(u);
  if (2.0 * c > a) return 1.0;
  if (3.0 * c > a) {
    const double v2 = (u / c) * (u / c);
    return ((0.112 * v2 - 1.56) * v2 + 5.184) * v2 - 1.944;
  }
  return 0.0;
}
double yohaiRho(double u, double c) {
  const double a = std::fabs(u);
  if (2.0 * c > a) return a * a / 2.0;
  if (3.0 * c > a) {
    const double v2 = (u / c) * (u / c);
    return c * c * ((((0.002 * v2 - 0.052) * v2 + 0.432) * v2 - 0.972) * v2 + 1.792);
  }
  return 3.25 * c * c;
}

// The scale forms are the S chi of the same type (Tukey's normalised to 1
// beyond c, Yohai's rho itself).
double tukeyChi0(double u, double c) { return zschifamily(kChiTukey)->form.chi(c, u); }
double yohaiChi0(double u, double c) { return zschifamily(kChiYohai)->form.chi(c, u); }

constexpr MmChiFamily kFamilies[] = {
    {kChiTukey, "Tukey   ", tukeyWeight, tukeyDpsi, tukeyRho, tukeyChi0},
    {kChiYohai, "Yohai   ", yohaiWeight, yohaiDpsi, yohaiRho, yohaiChi0},
};

}  // namespace

const MmChiFamily* zmmfamily(int32_t type) {
  for (const MmChiFamily& f : kFamilies)
    if (f.type == type) return &f;
  return nullptr;
}

double zmmwgt(const ProcCtx* ctx, double u) {
  const MmChiFamily* f = zmmfamily(ctx->mmBlock->chiFunction[0]);
  return f ? f->weight(u, ctx->mmBlock->c1) : 0.0;
}
double zmmdpsi(const ProcCtx* ctx, double u) {
  const MmChiFamily* f = zmmfamily(ctx->mmBlock->chiFunction[0]);
  return f ? f->dpsi(u, ctx->mmBlock->c1) : 0.0;
}
double zmmrho(const ProcCtx* ctx, double u) {
  const MmChiFamily* f = zmmfamily(ctx->mmBlock->chiFunction[0]);
  return f ? f->rho(u, ctx->mmBlock->c1) : 0.0;
}
double zmmchi0(const ProcCtx* ctx, double u) {
  const MmChiFamily* f = zmmfamily(ctx->mmBlock->chiFunction[0]);
  return f ? f->chi0(u, ctx->mmBlock->c0) : 0.0;
}
