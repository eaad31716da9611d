// The asymptotic covariance of the MM estimates (ASYMPCOV=H1 to H4) with the
// finite-sample factor K, the lambda of the robust rho test, the standard
// errors and the Wald limits.
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "mest/covariance.h"
#include "numeric/basic.h"
#include "smm/mm.h"
#include "smm/mm_fit.h"

void zmmcovariance(ProcCtx* ctx, MmFit* f) {
  MmBlock* mm = ctx->mmBlock;
  const int32_t p = f->rows.p;
  if (mm->scaleCollapsed) {
    mm->covValid = 0;
    for (int32_t j = 0; j <= p; ++j) {
      ctx->parmStdErr[j] = 0.0;
      ctx->parmLowerCL[j] = ctx->parmUpperCL[j] = ctx->parmEstimate[j];
    }
    return;
  }
  const CovForm form = zcovform(mm->asympH1, mm->asympH2, mm->asympH3);
  const LossFamily* family = zchifamily(mm->chiFunction[0]);
  const CovInput in{&f->rows, ctx->obsWorkResidual, f->sigma, family ? family->dpsi : nullptr,
                    zchiconsts(mm->c1), form, zcovrows(form), kCovOrderMM, f->zAlpha, p + 1};
  if (zcovariance(ctx, in, CovOutput{&mm->covB, &mm->covValid, &mm->lambda})) return;
  mm->covValid = 0;
  const double miss = zmissing();
  for (int32_t j = 0; j <= p; ++j) ctx->parmStdErr[j] = ctx->parmLowerCL[j] = ctx->parmUpperCL[j] = miss;
}
