// The Tukey (bisquare, scaled to a maximum of 1) and Yohai (optimal) chi
// families. The strict comparisons put a = c (Tukey) at 1 and a = 2c, 3c
// (Yohai) into the upper piece, where both sides agree.
#include "smm/s_chi.h"

#include <cmath>

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"

namespace {

double tukeyChi(double c, double u) {
  const double a = std::fabs(u);
  if (a < c) {
    const double v = a / c, v2 = v * v;
    return ((v2 - 3.0) * v2 + 3.0) * v2;
  }
  return 1.0;
}
double tukeyPsi(double c, double u) {
  if (std::fabs(u) < c) {
    const double v = u / c, s = 1.0 - v * v;
    return v * s * s;
  }
  return 0.0;
}
double tukeyWeight(double c, double u) {
  if (std::fabs(u) < c) {
    const double v = u / c, s = 1.0 - v * v;
    return s * s;
  }
  return 0.0;
}
double tukeyDpsi(double c, double u) {
  if (std::fabs(u) < c) {
    const double v = u / c, v2 = v * v;
    return (1.0 - v2) * (1.0 - 5.0 * v2);
  }
  return 0.0;
}
double tukeyMax(double) { return 1.0; }

double yohaiChi(double c, double u) {
  const double a = std::fabs(u);
  if (a < 2.0 * c) return a * a * 0.5;
  if (a < 3.0 * c) {
    const double v = a / c, v2 = v * v;
    return ((((0.002 * v2 - 0.052) * v2 + 0.432) * v2 - 0.972) * v2 + 1.792) * c * c;
  }
  return 3.25 * c * c;
}
double yohaiPsi(double c, double u) {
  const double a = std::fabs(u);
  if (a < 2.0 * c) return u;
  if (a < 3.0 * c) {
    const double v = u / c, v2 = v * v, v4 = v2 * v2, v6 = v4 * v2;
    return u * (-1.944 + 1.728 * v2 - 0.312 * v4 + 0.016 * v6);
  }
  return 0.0;
}
double yohaiWeight(double c, double u) {
  const double a = std::fabs(u);
  if (a < 2.0 * c) return 1.0;
  if (a < 3.0 * c) {
    const double v = u / c, v2 = v * v, v4 = v2 * v2, v6 = v4 * v2;
    return -1.944 + 1.728 * v2 - 0.312 * v4 + 0.016 * v6;
  }
  return 0.0;
}
double yohaiDpsi(double c, double u) {
  const double a = std::fabs(u);
  if (a < 2.0 * c) return 1.0;
  if (a < 3.0 * c) {
    const double v = u / c, v2 = v * v;
    return ((0.112 * v2 - 1.56) * v2 + 5.184) * v2 - 1.944;
  }
  return 0.0;
}
double yohaiMax(double c) { return 3.25 * c * c; }

const SChiFamily kFamilies[] = {
    {kChiTukey, "Tukey   ", tukeyMax, zschiformof<tukeyChi>(), tukeyPsi, tukeyWeight, tukeyDpsi},
    {kChiYohai, "Yohai   ", yohaiMax, zschiformof<yohaiChi>(), yohaiPsi, yohaiWeight, yohaiDpsi},
};

}  // namespace

const SChiFamily* zschifamily(int32_t type) {
  for (const SChiFamily& f : kFamilies)
    if (f.type == type) return &f;
  return nullptr;
}

double zschi(const ProcCtx* ctx, double u) {
  const SBlock* b = ctx->sBlock;
  const SChiFamily* f = zschifamily(b->chiFunction[0]);
  return f ? f->form.chi(b->k0, u) : 0.0;
}
