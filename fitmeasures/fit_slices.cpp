// The slice decision of the fit measures' passes.
#include "fitmeasures/fit_measures.h"
#include "frame/proc_ctx.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "mest/row_slices.h"
#include "model/model_desc.h"

int32_t zfitslices(ProcCtx* ctx) {
  MFit f{};
  f.p = ctx->designCtx->model->colCount;
  f.n = ctx->nObsUsed;
  f.designRow = zmdesignrow;
  return zslicecount(ctx, &f);
}
