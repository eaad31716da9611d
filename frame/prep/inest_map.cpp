// The variable map of the INEST= data set: _TYPE_ and one variable per
// parameter, found by the design-column names the levelization kept.
#include <cstring>

#include "frame/lifecycle/lifecycle.h"
#include "frame/prep/prep.h"
#include "frame/proc_ctx.h"
#include "host/datasets.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/records.h"
#include "numeric/basic.h"

namespace {

// Returns 0 for a null name as well as for a name not found; zinestmap takes 0 as "no such
// variable".
int32_t findVar(HostDataSet* ds, const char* name) {
  int32_t number = 0;
  if (name) hostDsFindVar(ds, name, static_cast<int32_t>(std::strlen(name)), &number, 0);
  return number;
}

[[noreturn]] void missingParameter(ProcCtx* ctx, const char* name) {
  hostMsgIssue(724, msg724::kInestNoParmVariable,
               {msgText(name ? name : "", name ? static_cast<int32_t>(std::strlen(name)) : 0)});
  zprocabort(ctx, 1012, 0);
}

}  // namespace

void zinestmap(ProcCtx* ctx) {
  InestRec* rec = ctx->inestRec;
  HostDataSet* ds = rec->dataSet;
  const int32_t p = ctx->nParms;
  // Room for every parameter plus _TYPE_; fewer entries are added under NOINT or without _TYPE_.
  hostVarMapNew(hostViewOf(ds), p + 1, &rec->map);

  const int32_t type = findVar(ds, "_TYPE_");
  rec->typePresent = type != 0 ? 1 : 0;
  if (type != 0) hostVarMapAdd(rec->map, type, 0, rec->type, sizeof rec->type, kConvRaw, 0, 0);

  rec->values = p > 0 ? static_cast<double*>(zrunalloc(ctx, 8 * static_cast<int64_t>(p))) : nullptr;
  // The block comes zero-filled, and 0 would pass for a real estimate. Under NOINT entry 0 is
  // never mapped and so stays missing.
  for (int32_t j = 0; j < p; ++j) rec->values[j] = zmissing();

  for (int32_t j = 0; j < p; ++j) {
    // Without an intercept the data set need not have a variable for it, so its absence must not
    // end the step.
    if (j == 0 && ctx->noInt) continue;
    const char* name = ctx->parmNameTexts[j];
    int32_t number = findVar(ds, name);
    // Only column 0 has this second chance under the fixed name.
    if (number == 0 && j == 0) number = findVar(ds, "Intercept");
    if (number == 0) missingParameter(ctx, name);
    hostVarMapAdd(rec->map, number, 0, &rec->values[j], 8, kConvRaw, 0, 0);
  }
  hostVarMapEnd(rec->map);
}
