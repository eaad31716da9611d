// The rows and the slice decision of the fit measures' passes.
#include "fitmeasures/fit_measures.h"
#include "fitmeasures/obs_passes.h"
#include "frame/proc_ctx.h"
#include "mest/row_slices.h"
#include "model/model_desc.h"

MFit zfitrows(ProcCtx* ctx) {
  MFit f{};
  f.p = ctx->designCtx->model->colCount;
  f.n = ctx->nObsUsed;
  f.designRow = zmdesignrow;
  return f;
}

int32_t zfitslices(ProcCtx* ctx) {
  const MFit f = zfitrows(ctx);
  return zslicecount(ctx, &f);
}
