// zmmscale: the fixed scale of MM estimation from the residuals of the LTS
// or INEST= start, the M scale under the scale chi with constant c0.
#include "frame/host_services.h"
#include "data/parallel/par_team.h"
#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "mest/m_scale.h"
#include "numeric/constants.h"
#include "smm/mm.h"

double zmmscale(ProcCtx* ctx, const double* r) {
  const MmBlock* mm = ctx->mmBlock;
  const int32_t n = ctx->nObsUsed;
  const LossFamily* f = zchifamily(mm->chiFunction[0]);
  const LossSums& chi = f ? f->chiSums : kNoChiSums;
  const MScaleIter it{1.0, static_cast<double>(n - ctx->parmRank), ctx->chiBeta, ctx->maxIter, ctx->singular,
                      kScaleCollapse, true};
  // On the team the terms are summed here in row order: the serial scale to
  // the last bit, whatever the thread count.
  ParTeam* team = &ctx->taskTeam;
  MScaleResult m;
  if (team->threadCount >= 2 && zmscaleonteam(team, n)) {
    auto* terms = static_cast<double*>(zfitalloc(ctx, 8 * static_cast<int64_t>(n)));
    m = zmscaleteam(team, terms, chi, mm->c0, r, n, it);
    zpoolfree(ctx->fitPool, terms);
  } else {
    m = zmscaleiter(chi, mm->c0, r, n, it);
  }
  if (m.collapsed) zcollapsed(ctx, &ctx->mmBlock->scaleCollapsed);
  return m.scale;
}
