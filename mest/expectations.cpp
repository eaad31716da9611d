// The estimators' tables for zeconst: the integrands over a loss entry.
#include "mest/expectations.h"

#include "frame/lifecycle/lifecycle.h"
#include "frame/method_blocks.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "host/services.h"
#include "numeric/scale_constants.h"

namespace {

// One loss entry at its constants; without an entry g is `none`.
struct LossAt {
  LossFn f;
  LossConsts k;
  double none;
};

double valueOf(double x, const void* arg) {
  const LossAt* a = static_cast<const LossAt*>(arg);
  return a->f ? a->f(x, a->k) : a->none;
}
// psi(x)^2 from the weight, as x x w w.
double psiSqOfWeight(double x, const void* arg) {
  const LossAt* a = static_cast<const LossAt*>(arg);
  const double w = a->f ? a->f(x, a->k) : 0.0;
  return x * x * w * w;
}
double xTimes(double x, const void* arg) { return x * valueOf(x, arg); }
double squareOf(double x, const void* arg) {
  const double s = valueOf(x, arg);
  return s * s;
}

int32_t expect(ProcCtx* ctx, const EconstTable& t, EconstValues* out) {
  HostPool* pool = gHostCtx->pools[0];
  double* work = static_cast<double*>(zallocz(pool, kEconstWorkBytes));
  if (!work) {
    hostMsgNoMemory(kEconstWorkBytes);
    zprocabort(ctx, 1016, 0);
  }
  const int32_t rc = zeconst(t, work, out);
  zpoolfree(pool, work);
  return rc;
}

}  // namespace

int32_t zexpectlambda(ProcCtx* ctx, const LossFamily* f, const LossConsts& k, double* lambda) {
  const LossAt w{f ? f->weight : nullptr, k, 0.0}, d{f ? f->dpsi : nullptr, k, 0.0};
  EconstTable t{};
  t.psiSq = {psiSqOfWeight, &w};
  t.dpsi = {valueOf, &d};
  EconstValues v{};
  const int32_t rc = expect(ctx, t, &v);
  if (rc == 0) *lambda = v.lambda;
  return rc;
}

int32_t zexpectbeta(ProcCtx* ctx, LossFn chi, const LossConsts& k, double* beta) {
  const LossAt at{chi, k, 1.0};
  EconstTable t{};
  t.chi = {valueOf, &at};
  EconstValues v{};
  const int32_t rc = expect(ctx, t, &v);
  if (rc == 0) *beta = v.beta;
  return rc;
}

int32_t zexpectefficiency(ProcCtx* ctx, const LossFamily* f, double c, double* efficiency) {
  const LossAt psi{f ? f->psi : nullptr, zchiconsts(c), 0.0};
  EconstTable t{};
  t.xPsi = {xTimes, &psi};
  t.psiSqEff = {squareOf, &psi};
  EconstValues v{};
  const int32_t rc = expect(ctx, t, &v);
  if (rc == 0) *efficiency = v.efficiency;
  return rc;
}

LossFn zmscalechi(const MBlock* m) {
  if (m->scaleMethod == kScaleTukey) return zmwfamily(kWfBisquare)->mScaleChi;
  if (m->scaleMethod == kScaleHuber) return zmwfamily(kWfHuber)->mScaleChi;
  return nullptr;
}
