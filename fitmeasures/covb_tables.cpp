// zcovbtab: the covariance and correlation of the estimates as the "CovB"
// and "CorrB" matrix tables, over the parameters the fit kept.
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/msg_attr.h"
#include "host/pool.h"
#include "host/strings.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "numeric/packed_size.h"

namespace {

// Copies the covariances of the kept parameters into a packed triangle and sends it as the CovB
// table, the CorrB table or both. zcovbtab picks the estimation method's matrix, packs it without
// the dropped columns and calls publish for each requested table. Both tables use the same buffer
// one after the other, so each must be sent before the next fill.
void publish(ProcCtx* ctx, const char* name, int32_t labelMsg, double* c, int32_t r) {
  // A name other than CovB gets the CorrB template.
  const char* templ = std::strcmp(name, "CovB") == 0 ? "Vorn.Durafit.CovB" : "Vorn.Durafit.CorrB";
  MsgAttr rec[] = {
      attrString(akTemplate, hostStrLiteral(templ, -1)),
      attrString(akName, hostStrLiteral(name, -1)),
      attrString(akLabel, hostStrMsg(0, labelMsg)),
      attrPtr(akMatrixData, vtDoubleArray, c),
      attrInt(akKey116, 8),
      attrInt(akRows, r),
      attrInt(akCols, r),
      attrText(akMatrixForm, "sb", 2),
      attrPtr(akKey199, vtPointer, ctx->colNameStrings),
      attrPtr(akKey18F, vtPointer, ctx->colNameStrings),
      attrInt(akKey173, 2),
      attrString(akKey10B, hostStrMsg(0, labelMsg)),
      attrInt(akKey118, 1),
      attrInt(akKey16E, 1),
  };
  zchecked(zsendv(ctx->outManager, omMatrixTable, rec));
}

}  // namespace

void zcovbtab(ProcCtx* ctx) {
  bool valid;
  const double* covB;
  if (ctx->methodM) {
    valid = ctx->mBlock->covValid;
    covB = ctx->mBlock->covB;
  } else if (ctx->methodS) {
    valid = ctx->sBlock->covValid;
    covB = ctx->sBlock->covB;
  } else {
    valid = ctx->mmBlock->covValid;
    covB = ctx->mmBlock->covB;
  }
  // Without a valid covariance neither table is sent, even if requested.
  if (!valid) return;
  const int32_t p = ctx->designCtx->model->colCount;
  const int32_t r = ctx->parmRank;
  const int32_t* map = ctx->parmMap;
  const double* se = ctx->parmStdErr;
  // Sized by parmRank while fill counts the entries of map that are not negative, so the two must
  // agree.
  auto* c = static_cast<double*>(zfitalloc(ctx, 8 * (zpacksize(r) + 1)));

  // C(b, a) over the kept columns i (position a) and j <= i (position b).
  const auto fill = [&](bool correlation) {
    int32_t a = 0;
    for (int32_t i = 0; i < p; ++i) {
      // With map 0, -1, 1 the columns 0 and 2 move to positions 0 and 1, and covB(0, 2) lands in
      // c(0, 1).
      if (map[i] < 0) continue;
      int32_t b = 0;
      for (int32_t j = 0; j <= i; ++j) {
        if (map[j] < 0) continue;
        double v = covB[zpackidx(j, i)];
        const double d = se[i] * se[j];
        // A zero standard error would divide by zero, so such an entry keeps its covariance.
        if (correlation && d > 0.0) v /= d;
        c[zpackidx(b, a)] = v;
        ++b;
      }
      ++a;
    }
  };
  if (ctx->covbOn) {
    fill(false);
    publish(ctx, "CovB", 141, c, r);
  }
  if (ctx->corrbOn) {
    // Starts again from covB, as c may still hold the covariances.
    fill(true);
    publish(ctx, "CorrB", 143, c, r);
  }
  zpoolfree(ctx->fitPool, c);
}
