// zprocprep is not built yet: it says so in the log and marks the run as
// having nothing to fit, so the procedure main ends through its normal path.
#include "frame/lifecycle/lifecycle.h"
#include "frame/proc_ctx.h"
#include "host/services.h"

void zprocprep(ProcCtx* ctx, StmtNode*) {
  hostLogNote("NOTE: DURAFIT: the run preparation (model description, levelization, OUTEST= and OUTPUT data "
              "sets) is not built yet; no BY group is fitted.");
  ctx->noValidObs = 1;
}
