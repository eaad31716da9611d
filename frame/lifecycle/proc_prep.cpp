// zprocprep is not built yet: it says so in the log and marks the run as
// having nothing to fit, so the procedure main ends through its normal path.
// Weak, so that the run preparation replaces it as soon as it is linked in;
// delete this file then.
#include "frame/lifecycle/lifecycle.h"
#include "frame/proc_ctx.h"
#include "host/services.h"

__attribute__((weak)) void zprocprep(ProcCtx* ctx, StmtNode*) {
  hostLogNote("NOTE: DURAFIT: the run preparation (model description, levelization, OUTEST= and OUTPUT data "
              "sets) is not built yet; no BY group is fitted.");
  ctx->noValidObs = 1;
}
