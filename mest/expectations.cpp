// The estimators' tables for zeconst: the integrands over a loss entry.
#include "frame/host_services.h"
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

// zeconst of the table on a work area from the run's first pool; the asked
// value into *result on success.
int32_t expect(ProcCtx* ctx, const EconstTable& t, double EconstValues::*asked, double* result) {
  HostPool* pool = gHostCtx->pools[0];
  double* work = static_cast<double*>(zallocz(pool, kEconstWorkBytes));
  if (!work) {
    hostMsgNoMemory(kEconstWorkBytes);
    zprocabort(ctx, 1016, 0);
  }
  EconstValues v{};
  const int32_t rc = zeconst(t, work, &v);
  zpoolfree(pool, work);
  if (rc == 0) *result = v.*asked;
  return rc;
}

}  // namespace

int32_t zexpectlambda(ProcCtx* ctx, const LossFamily* f, const LossConsts& k, double* lambda) {
  const LossAt w{f ? f->weight : nullptr, k, 0.0}, d{f ? f->dpsi : nullptr, k, 0.0};
  EconstTable t{};
  t.psiSq = {psiSqOfWeight, &w};
  t.dpsi = {valueOf, &d};
  return expect(ctx, t, &EconstValues::lambda, lambda);
}

int32_t zexpectbeta(ProcCtx* ctx, LossFn chi, const LossConsts& k, double* beta) {
  const LossAt at{chi, k, 1.0};
  EconstTable t{};
  t.chi = {valueOf, &at};
  return expect(ctx, t, &EconstValues::beta, beta);
}

int32_t zexpectefficiency(ProcCtx* ctx, const LossFamily* f, double c, double* efficiency) {
  const LossAt psi{f ? f->psi : nullptr, zchiconsts(c), 0.0};
  EconstTable t{};
  t.xPsi = {xTimes, &psi};
  t.psiSqEff = {squareOf, &psi};
  return expect(ctx, t, &EconstValues::efficiency, efficiency);
}

LossFn zmscalechi(const MBlock* m) {
  if (m->scaleMethod == kScaleTukey) return zmwfamily(kWfBisquare)->mScaleChi;
  if (m->scaleMethod == kScaleHuber) return zmwfamily(kWfHuber)->mScaleChi;
  return nullptr;
}
