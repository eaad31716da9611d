// zmmfit: MM estimation of one BY group from its start, with the scale held
// fixed, on standardised design columns; the estimates go back to the data
// scale at the end.
#include "frame/host_services.h"
#include "frame/msg_send.h"
#include "smm/mm_fit.h"

#include <cstring>

#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/pool.h"
#include "host/strings.h"
#include "mest/iter_history.h"
#include "mest/m_pending.h"
#include "mest/m_rows.h"
#include "mest/row_slices.h"
#include "mest/wls_step.h"
#include "mest/expectations.h"
#include "model/model_desc.h"
#include "model/row/design_row.h"
#include "numeric/constants.h"
#include "numeric/normal.h"
#include "smm/mm.h"

namespace {

// 2^-26.5: a fixed scale below it counts as collapsed.

// Residuals of the start estimates into the three places that keep them,
// in the fit's slices when it has them (each row's own arithmetic).
void startPass(ProcCtx* ctx, MmFit* f, double* copy) {
  const int32_t p = f->rows.p;
  NoSums none;
  zrowpass(ctx, &f->rows, nullptr, &none, [&](const WlsSystem&, NoSums*, int32_t i, const double* x, const MObs& o) {
    const double r = o.y - zmfitted(x, ctx->parmEstimate, ctx->parmMap, p) - o.offset;
    ctx->obsResidual[i] = ctx->obsWorkResidual[i] = r;
    if (copy) copy[i] = r;
  });
}

// beta of the scale chi chi0 at c0.
bool expectation(ProcCtx* ctx) {
  const MmBlock* mm = ctx->mmBlock;
  const LossFamily* f = zchifamily(mm->chiFunction[0]);
  return zexpectbeta(ctx, f ? f->chi : nullptr, zchiconsts(mm->c0), &ctx->chiBeta) >= 0;
}

// The fixed scale: the S scale after the S start, else the M scale of the
// start residuals. An S start that collapsed hands on a scale of 0 (or one
// too small to divide by), which takes the collapsed path.
double fixedScale(ProcCtx* ctx) {
  MmBlock* mm = ctx->mmBlock;
  if (mm->sStart) {
    const double s = ctx->scale;
    if (!(s >= kScaleCollapse)) {
      mm->scaleCollapsed = 1;
      zrcmerge(ctx, 4);
    }
    return s;
  }
  return zmmscale(ctx, ctx->obsResidual);
}

void biasTest(ProcCtx* ctx, MmFit* f, double* startResiduals) {
  if (!startResiduals) return;
  const int32_t significant = zbiastest(ctx, startResiduals, ctx->obsResidual, f->sigma);
  zpoolfree(ctx->fitPool, startResiduals);
  if (!significant) return;
  zwarn(ctx, msg724::kBiasTestSignificant);
  MsgAttr note[] = {attrString(akText, hostStrMsg(724, 231)), attrChar(akJustify, 'c')};
  const int32_t status = zsendv(ctx->outManager, omAddNote, note);
  if (status < 0) zrccheck(status);
}

void mapBack(ProcCtx* ctx, int32_t p) {
  double* b = ctx->parmEstimate;
  const int32_t* map = ctx->parmMap;
  if (!ctx->noInt && p > 1) {
    double shift = 0.0;
    for (int32_t j = 1; j < p; ++j)
      if (map[j] >= 0) shift += b[j] * ctx->colLocation[j] / ctx->colScale[j];
    b[0] = b[0] - shift;
  }
  for (int32_t j = 1; j < p; ++j) b[j] = map[j] >= 0 ? b[j] / ctx->colScale[j] : 0.0;
}

}  // namespace

int32_t zmmfit(ProcCtx* ctx) {
  MmBlock* mm = ctx->mmBlock;
  mm->scaleCollapsed = 0;
  MmFit f{};
  f.rows = zmfitrows(ctx);
  ctx->nDesignCols = f.rows.p;
  const int32_t p = f.rows.p;
  const int64_t n = f.rows.n;

  f.zAlpha = znormquant(1.0 - ctx->alpha / 2.0);
  auto* vectors = static_cast<double*>(zfitalloc(ctx, 8 * (3 * n + zwlsdoubles(p))));
  ctx->obsResidual = vectors;
  ctx->obsWorkResidual = vectors + n;
  ctx->obsWorkWeight = vectors + 2 * n;
  f.next = vectors + 3 * n;
  double* startResiduals = mm->biasTest ? static_cast<double*>(zfitalloc(ctx, 8 * n)) : nullptr;
  std::memset(ctx->sweepPivotWork, 0, 8 * (static_cast<size_t>(p) + 1));

  startPass(ctx, &f, startResiduals);
  if (!expectation(ctx)) return -2;
  f.sigma = fixedScale(ctx);
  mm->scale = f.sigma;

  if (!mm->scaleCollapsed) {
    if (ctx->printOn) zmmprofile(ctx);
    if (ctx->itprintOn && ctx->printOn) {
      ziterhistopen(ctx, zmmrho);
      f.historyOpen = 1;
    }
    zmmiterate(ctx, &f);
    zmmfinal(ctx, &f);
    biasTest(ctx, &f, startResiduals);
  }

  mapBack(ctx, p);
  zmmcovariance(ctx, &f);
  ctx->scale = f.sigma;
  ctx->scaleDF = 0.0;
  zmparmtables(ctx);
  return mm->scaleCollapsed ? -1 : 1;
}
