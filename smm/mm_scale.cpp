// zmmscale: the fixed scale of MM estimation from the residuals of the LTS
// or INEST= start, the M scale under the scale chi with constant c0.
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "mest/m_scale.h"
#include "numeric/constants.h"
#include "smm/mm.h"

double zmmscale(ProcCtx* ctx, const double* r) {
  const MmBlock* mm = ctx->mmBlock;
  const int32_t n = ctx->nObsUsed;
  const LossFamily* f = zchifamily(mm->chiFunction[0]);
  const MScaleIter it{1.0, static_cast<double>(n - ctx->parmRank), ctx->chiBeta, ctx->maxIter, ctx->singular,
                      kScaleCollapse, true};
  const MScaleResult m = zmscaleiter(f ? f->chiSums : kNoChiSums, mm->c0, r, n, it);
  if (m.collapsed) zcollapsed(ctx, &ctx->mmBlock->scaleCollapsed);
  return m.scale;
}
