// zlevelize: the levelization pass over the whole input data set, before
// the first BY group; keeps the design-column names and labels that the
// OUTEST= and INEST= data sets are matched by.
#include <cstring>

#include "data/setup/model_setup.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/prep/prep.h"
#include "frame/proc_ctx.h"
#include "host/datasets.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/pool.h"
#include "model/release/design_free.h"

namespace {

constexpr int32_t kNameBytes = 33;
constexpr int32_t kLabelBytes = 257;

// At most room - 1 characters of text, NUL-terminated; a null text is empty.
char* cutCopy(ProcCtx* ctx, const char* text, int32_t room) {
  auto* block = static_cast<char*>(zrunalloc(ctx, room));
  if (text) std::strncpy(block, text, static_cast<size_t>(room - 1));
  return block;
}

}  // namespace

int32_t zlevelize(ProcCtx* ctx) {
  DesignCtx* c = ctx->designCtx;
  ModelDesc* m = c->model;
  c->data->pool = hostPoolCreate(0x2000, 0x2000, 4);
  if (!c->data->pool) zprocabort(ctx, 1016, 0);
  c->data->view = hostViewOf(ctx->dataSet);
  m->flags4 |= kMdBuffered;

  if (zlev(c) != 0) {
    const HostVarInfo* r = ctx->respInfo;
    hostMsgIssue(724, msg724::kModelDataUnusable, {msgText(r ? r->name : "", r ? r->nameLength : 0)});
    zprocabort(ctx, 1012, 0);
  }

  const int32_t p = m->colCount;
  ctx->nParms = p;
  ctx->parmNameTexts = static_cast<char**>(zrunalloc(ctx, 8 * static_cast<int64_t>(p)));
  ctx->parmLabelTexts = static_cast<char**>(zrunalloc(ctx, 8 * static_cast<int64_t>(p)));
  for (int32_t j = 0; j < p; ++j) {
    ctx->parmNameTexts[j] = cutCopy(ctx, m->colNames ? m->colNames[j] : nullptr, kNameBytes);
    ctx->parmLabelTexts[j] = cutCopy(ctx, m->colLabels ? m->colLabels[j] : nullptr, kLabelBytes);
  }

  zdesignfree(c, kFreeAll);
  m->flags4 &= static_cast<uint8_t>(~kMdBuffered);
  return 0;
}
