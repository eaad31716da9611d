// The asymptotic covariance of the M estimates (ASYMPCOV=H1, H2, H3) with
// the finite-sample factor K, the standard errors and the Wald limits.
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "mest/covariance.h"
#include "mest/m_fit.h"
#include "mest/weight_functions.h"
#include "numeric/basic.h"

namespace {

void noCovariance(ProcCtx* ctx, MFit* f) {
  zwarn(ctx, msg724::kNoCovariance);
  zmnocovariance(ctx, f, false);
}

}  // namespace

void zmnocovariance(ProcCtx* ctx, MFit* f, bool collapsed) {
  ctx->mBlock->covValid = 0;
  const double miss = zmissing();
  for (int32_t k = 0; k <= f->p; ++k) {
    if (collapsed) {
      ctx->parmStdErr[k] = 0.0;
      ctx->parmLowerCL[k] = ctx->parmUpperCL[k] = ctx->parmEstimate[k];
    } else {
      ctx->parmStdErr[k] = ctx->parmLowerCL[k] = ctx->parmUpperCL[k] = miss;
    }
  }
}

void zmcovariance(ProcCtx* ctx, MFit* f) {
  MBlock* m = ctx->mBlock;
  // s divides by n - rank: without residual degrees of freedom there is no
  // covariance.
  if (f->n - ctx->parmRank <= 0) {
    noCovariance(ctx, f);
    return;
  }
  // H2, else H3, else H1; the rows carry psi' unless H1 is named.
  const CovForm form = m->asympH2 ? CovForm::kH2 : m->asympH3 ? CovForm::kH3 : CovForm::kH1;
  const LossFamily* family = zmwfamily(m->weightFunction);
  const CovInput in{f, ctx->obsResidual, m->scale, family ? family->dpsi : nullptr, zmconsts(ctx), form,
                    m->asympH1 ? CovRows::kOne : CovRows::kDpsi, kCovOrderM, f->zAlpha, f->p + 1};
  if (!zcovariance(ctx, in, CovOutput{&m->covB, &m->covValid, &m->lambda})) zmnocovariance(ctx, f, false);
}
