// The asymptotic covariance of the S estimates in the forms H1 to H4, from
// the final residuals and weights of the refinement, with the finite-sample
// factor K; the standard errors and the Wald limits.
#include "frame/proc_ctx.h"
#include "mest/covariance.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "smm/s_est.h"

void zsnocovariance(ProcCtx* ctx, bool collapsed) {
  ctx->sBlock->covValid = 0;
  const double miss = zmissing();
  const int32_t p = ctx->designCtx->model->colCount;
  for (int32_t j = 0; j < p; ++j) {
    if (collapsed) {
      ctx->parmStdErr[j] = 0.0;
      ctx->parmLowerCL[j] = ctx->parmUpperCL[j] = ctx->parmEstimate[j];
    } else {
      ctx->parmStdErr[j] = ctx->parmLowerCL[j] = ctx->parmUpperCL[j] = miss;
    }
  }
}

void zscovariance(ProcCtx* ctx, double z, MDesignRowFn rowFn) {
  SBlock* b = ctx->sBlock;
  const CovForm form = zcovform(b->asympH1, b->asympH2, b->asympH3);
  MFit f{};
  f.p = ctx->designCtx->model->colCount;
  f.n = ctx->nObsUsed;
  f.designRow = rowFn;
  const LossFamily* family = zchifamily(b->chiFunction[2]);
  const CovInput in{&f,   ctx->obsResidual, b->scale, family ? family->dpsi : nullptr, zchiconsts(b->k0),
                    form, zcovrows(form),  kCovOrderS, z, f.p};
  if (!zcovariance(ctx, in, CovOutput{&b->covB, &b->covValid, nullptr})) zsnocovariance(ctx, false);
}
