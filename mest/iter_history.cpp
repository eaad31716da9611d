// The iteration history of M and MM estimation.
#include "frame/msg_send.h"
#include "mest/iter_history.h"

#include <cstring>

#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/strings.h"
#include "mest/m_fit.h"
#include "mest/m_pending.h"
#include "mest/m_rows.h"
#include "model/model_desc.h"

namespace {

constexpr char kTemplate[] = "vorn.Durafit.IterHistory";
constexpr char kName[] = "IterHistory";
constexpr uint16_t akKey14C = 0x14C;
constexpr uint16_t akKey150 = 0x150;

// The Scale column binds this address and ziterrow divides by its value, so the table shows the
// scale the objective used.
double* fitScale(ProcCtx* ctx) { return ctx->methodM ? &ctx->mBlock->scale : &ctx->mmBlock->scale; }

// The table's column of design column j, named from the model description's
// column name so that the labels follow the design columns whatever map the
// crossproducts pass made.
void addParameterColumn(DataTable& t, ProcCtx* ctx, int32_t j) {
  const char* name = ctx->designCtx->model->colNames[j];
  HostString* s = hostStrLiteral(name, -1);
  MsgAttr col[] = {
      attrInt(akDataType, vtDouble),
      attrString(akName, s),
      attrString(akTemplate, hostStrLiteral("Value", 5)),
      attrString(akLabel, s),
      attrInt(akWidth, 12),
      attrInt(akKey10E, 99),
      attrBinding(&ctx->iterCoef[j]),
  };
  ztablecolumnrecs(t, col);
}

}  // namespace

// Takes the stored residuals, scale and estimates as they stand and leaves iterRows alone, so the
// caller brings them all up to date first.
void ziterrow(ProcCtx* ctx, IterRhoFn rho) {
  const int32_t n = ctx->nObsUsed;
  const double* r = ctx->obsResidual;
  const double scale = *fitScale(ctx);
  MFit f{};
  f.n = n;
  f.p = ctx->nDesignCols;
  MRows rows;
  MObs o;
  zmrowsbegin(&rows, ctx, &f, kRowsValuesOnly);
  double q = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    // Fetched once per observation to stay in step with r[i]; only o.f is used, as the multiplier
    // of the row's rho.
    zmrowsnext(&rows, &o);
    const double u = r[i] / scale;
    q += o.f * rho(ctx, u);
  }
  ctx->iterObjective = q;

  const int32_t p = ctx->nDesignCols;
  const double* b = ctx->parmEstimate;
  const int32_t* map = ctx->parmMap;
  double* c = ctx->iterCoef;
  c[0] = b[0];
  // Undoes the centring of the design columns: with b0 = 10, b1 = 4, location 3 and scale 2, 10 +
  // 4 (x - 3) / 2 becomes 4 + 2 x, so c[0] is 4.
  if (!ctx->noInt && p >= 2) {
    double shift = 0.0;
    for (int32_t j = 1; j < p; ++j)
      if (map[j] >= 0) shift += b[j] * ctx->colLocation[j] / ctx->colScale[j];
    c[0] = b[0] - shift;
  }
  // For a negative map entry c[j] stays unwritten; ziterhistopen gave it no table column.
  for (int32_t j = 1; j < p; ++j)
    if (map[j] >= 0) c[j] = b[j] / ctx->colScale[j];

  // The message carries no values: the row comes from the bound addresses, so the stores above
  // must precede it.
  zchecked(zmsgsend(ctx->curTable, nullptr, omAddRow, 0, nullptr));
}

void ziterhistopen(ProcCtx* ctx, IterRhoFn rho) {
  const int32_t p = ctx->nDesignCols;
  // Allocated before the columns are added, since they bind addresses inside it.
  ctx->iterCoef = static_cast<double*>(zfitalloc(ctx, (static_cast<int64_t>(p) + 1) * 8));

  DataTable t = ztablecreate(ctx, kName, hostStrMsg(0, 250));
  ztablecolumn(t, vtInt, "Iter", 251, &ctx->iterRows);
  ztablecolumn(t, vtDouble, "ObjFunction", 252, &ctx->iterObjective);
  for (int32_t j = 0; j < p; ++j)
    if (ctx->parmMap[j] >= 0) addParameterColumn(t, ctx, j);
  ztablecolumn(t, vtDouble, "Scale", 253, fitScale(ctx));
  MsgAttr attrs[] = {attrInt(akKey150, 0), attrInt(akKey14C, 1)};
  zchecked(omSetAttrs(t.table, 2, attrs));
  ztableopen(ctx, t, kTemplate);
  ctx->curHandle = t.handle;

  ctx->iterRows = 0;
  ziterrow(ctx, rho);
}

void ziterhistclose(ProcCtx* ctx) {
  // Rebuilt from the context, so curTable and curHandle must still be those of the open history
  // table.
  DataTable t{ctx->curTable, ctx->curHandle};
  ztableclose(ctx, t);
}
