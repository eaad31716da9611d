// Scale consistency constants by adaptive quadrature under the normal density.
#include "numeric/scale_constants.h"

#include <cmath>

#include "frame/lifecycle/lifecycle.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/pool.h"
#include "host/services.h"
#include "mest/weight_functions.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/quadrature.h"
#include "smm/mm.h"
#include "smm/s_chi.h"

namespace {

constexpr int32_t kRecordLimit = 500;
constexpr int32_t kWorkDoubles = 6 * kRecordLimit + 16;
constexpr int32_t kWorkBytes = kWorkDoubles * 8;  // 24128

// chi of the M scale: Tukey's with D, Huber's with D, else 1.
double chiMScale(const MBlock* m, double x) {
  const LossConsts d = zchiconsts(m->d);
  if (m->scaleMethod == kScaleTukey) return zmwfamily(kWfBisquare)->mScaleChi(x, d);
  if (m->scaleMethod == kScaleHuber) return zmwfamily(kWfHuber)->mScaleChi(x, d);
  return 1.0;
}

// One integral of mode over [0, 10]; false when the quadrature failed.
bool integrate(ProcCtx* ctx, uint8_t mode, double* work, double* result) {
  ctx->integrandMode = mode;
  double abserr = 0, fmin = 0, fmax = 0;
  int32_t count = 1, neval = 0;
  const int32_t status = zqadapt(zeconstint, ctx, 0.0, 10.0, 1e-10, result, &abserr, &count, 0, work,
                                 kRecordLimit, &fmin, &fmax, &neval);
  return status <= 3;
}

// Step 2 to 4 of one call; the caller owns the work area.
int32_t compute(ProcCtx* ctx, double* work) {
  if (ctx->wantLambda) {
    double r1 = 0, r2 = 0;
    if (ctx->methodM || ctx->methodMM) {
      const bool m = ctx->methodM;
      if (!integrate(ctx, m ? kEcPsiSqM : kEcPsiSqMM, work, &r1) ||
          !integrate(ctx, m ? kEcDpsiM : kEcDpsiMM, work, &r2)) {
        hostMsgIssue(724, msg724::kLambdaIntegrationFailed);
        return -1;
      }
      (m ? ctx->mBlock->lambda : ctx->mmBlock->lambda) = r1 / r2;
    }
  }
  if (ctx->wantBeta) {
    uint8_t mode = 0;
    if (ctx->methodM) mode = kEcChiMScale;
    else if (ctx->wantSChi || ctx->methodS) mode = kEcChiS;
    else if (ctx->methodMM) mode = kEcChiMM;
    if (mode) {
      double r = 0;
      if (!integrate(ctx, mode, work, &r)) {
        hostMsgIssue(724, msg724::kScaleIntegrationFailed);
        return -1;
      }
      ctx->chiBeta = 2.0 * r;
    }
  }
  if (ctx->wantEfficiency) {
    double r8 = 0, r9 = 0;
    if (!integrate(ctx, kEcXPsiS, work, &r8) || !integrate(ctx, kEcPsiSqS, work, &r9) || r9 < kRoundoff) {
      hostMsgIssue(724, msg724::kEffIntegrationFailed);
      return -1;
    }
    ctx->sEfficiency = 2.0 * r8 * r8 / r9;
  }
  return 0;
}

// chi and psi of a chi type (S block or MM block); chi 1 and psi 0 without
// a family.
double chiOf(int32_t type, double c, double x) {
  const LossFamily* f = zchifamily(type);
  return f ? f->chi(x, zchiconsts(c)) : 1.0;
}
double psiOf(int32_t type, double c, double x) {
  const LossFamily* f = zchifamily(type);
  return f ? f->psi(x, zchiconsts(c)) : 0.0;
}

}  // namespace

double zeconstint(double x, void* context) {
  ProcCtx* ctx = static_cast<ProcCtx*>(context);
  const double phi = kInvSqrt2Pi * zexp(-x * x / 2.0);
  double g;
  switch (ctx->integrandMode) {
    case kEcPsiSqM: {
      const double w = zmwgt(ctx, x);
      g = x * x * w * w;
      break;
    }
    case kEcDpsiM: g = zmdpsi(ctx, x); break;
    case kEcPsiSqMM: {
      const double w = zmmwgt(ctx, x);
      g = x * x * w * w;
      break;
    }
    case kEcDpsiMM: g = zmmdpsi(ctx, x); break;
    case kEcChiMScale: g = chiMScale(ctx->mBlock, x); break;
    case kEcChiS: g = chiOf(ctx->sBlock->chiFunction[0], ctx->sBlock->k0, x); break;
    case kEcChiMM: g = chiOf(ctx->mmBlock->chiFunction[0], ctx->mmBlock->c0, x); break;
    case kEcXPsiS: g = x * psiOf(ctx->sBlock->chiFunction[0], ctx->sBlock->k0, x); break;
    default: {
      const double s = psiOf(ctx->sBlock->chiFunction[0], ctx->sBlock->k0, x);
      g = s * s;
      break;
    }
  }
  return phi * g;
}

int32_t zeconst(ProcCtx* ctx) {
  HostPool* pool = gHostCtx->pools[0];
  double* work = static_cast<double*>(zallocz(pool, kWorkBytes));
  if (!work) {
    hostMsgNoMemory(kWorkBytes);
    zprocabort(ctx, 1016, 0);
  }
  const int32_t rc = compute(ctx, work);
  zpoolfree(pool, work);
  return rc;
}
