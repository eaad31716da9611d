// The iteration history of M and MM estimation.
#include "mest/iter_history.h"

#include <cstring>

#include "frame/proc_ctx.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/strings.h"
#include "mest/m_fit.h"
#include "mest/m_pending.h"
#include "mest/m_rows.h"
#include "mest/weight_functions.h"
#include "model/model_desc.h"
#include "smm/mm.h"

namespace {

constexpr char kTemplate[] = "vorn.Durafit.IterHistory";
constexpr char kName[] = "IterHistory";
constexpr uint16_t akKey14C = 0x14C;
constexpr uint16_t akKey150 = 0x150;

void checked(int32_t status) {
  if (status < 0) zrccheck(status);
}

double* fitScale(ProcCtx* ctx) { return ctx->methodM ? &ctx->mBlock->scale : &ctx->mmBlock->scale; }

// The table's column of design column j, named from the model description's
// column name so that the labels follow the design columns whatever map the
// crossproducts pass made.
void addParameterColumn(ProcCtx* ctx, int32_t j) {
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
  checked(zsendv(ctx->curTable, omAddColumn, col));
}

}  // namespace

void ziterrow(ProcCtx* ctx) {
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
    zmrowsnext(&rows, &o);
    const double u = r[i] / scale;
    const double rho = ctx->methodM ? zmrho(ctx, u) : zmmrho(ctx, u);
    q += o.f * rho;
  }
  ctx->iterObjective = q;

  const int32_t p = ctx->nDesignCols;
  const double* b = ctx->parmEstimate;
  const int32_t* map = ctx->parmMap;
  double* c = ctx->iterCoef;
  c[0] = b[0];
  if (!ctx->noInt && p >= 2) {
    double shift = 0.0;
    for (int32_t j = 1; j < p; ++j)
      if (map[j] >= 0) shift += b[j] * ctx->colLocation[j] / ctx->colScale[j];
    c[0] = b[0] - shift;
  }
  for (int32_t j = 1; j < p; ++j)
    if (map[j] >= 0) c[j] = b[j] / ctx->colScale[j];

  checked(zmsgsend(ctx->curTable, nullptr, omAddRow, 0, nullptr));
}

void ziterhistopen(ProcCtx* ctx) {
  const int32_t p = ctx->nDesignCols;
  ctx->iterCoef = static_cast<double*>(zmalloc(ctx, (static_cast<int64_t>(p) + 1) * 8));

  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "data", 4),
      attrObject(akNewObject, nullptr),
      attrInt(akKey094, -1),
      attrString(akName, hostStrLiteral(kName, sizeof kName - 1)),
      attrString(akLabel, hostStrMsg(0, 250)),
  };
  checked(zsendv(ctx->outManager, omCreate, create));
  ctx->curTable = create[2].v.p;

  MsgAttr iter[] = {
      attrInt(akDataType, vtInt),
      attrString(akName, hostStrLiteral("Iter", 4)),
      attrString(akLabel, hostStrMsg(0, 251)),
      attrBinding(&ctx->iterRows),
  };
  checked(zsendv(ctx->curTable, omAddColumn, iter));
  MsgAttr obj[] = {
      attrInt(akDataType, vtDouble),
      attrString(akName, hostStrLiteral("ObjFunction", 11)),
      attrString(akLabel, hostStrMsg(0, 252)),
      attrBinding(&ctx->iterObjective),
  };
  checked(zsendv(ctx->curTable, omAddColumn, obj));
  for (int32_t j = 0; j < p; ++j)
    if (ctx->parmMap[j] >= 0) addParameterColumn(ctx, j);
  MsgAttr scale[] = {
      attrInt(akDataType, vtDouble),
      attrString(akName, hostStrLiteral("Scale", 5)),
      attrString(akLabel, hostStrMsg(0, 253)),
      attrBinding(fitScale(ctx)),
  };
  checked(zsendv(ctx->curTable, omAddColumn, scale));
  MsgAttr attrs[] = {attrInt(akKey150, 0), attrInt(akKey14C, 1)};
  checked(omSetAttrs(ctx->curTable, 2, attrs));
  checked(zmsgsend(ctx->curTable, nullptr, omEndColumns, 0, nullptr));

  MsgAttr open[] = {
      attrObject(akArg, nullptr),
      attrObject(akArg, ctx->curTable),
      attrString(akTemplate, hostStrLiteral(kTemplate, sizeof kTemplate - 1)),
  };
  checked(zsendv(ctx->outManager, omOpenOutput, open));
  ctx->curHandle = open[0].v.p;

  ctx->iterRows = 0;
  ziterrow(ctx);
}

void ziterhistclose(ProcCtx* ctx) {
  checked(zmsgsend(ctx->curTable, nullptr, omFinish, 0, nullptr));
  MsgAttr close[] = {attrObject(akArg, ctx->curHandle)};
  checked(zsendv(ctx->outManager, omCloseOutput, close));
}
