// The PLOTS option into the context's plot switches.
#include "frame/options/method_opts.h"
#include "frame/proc_ctx.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/msg_ids.h"

namespace {

// Turns the plot flags of the procedure statement into context switches. Single requests are read
// first, conflicts are reported next, and only then are the fit default and ALL applied, so the
// messages reflect what the user wrote. NONE is recorded in plotsNone and clears no other switch
// here.
enum PlotFlag : int {
  kFlagAll = 11,
  kFlagDD = 25,
  kFlagRD = 32,
  kFlagHist = 52,
  kFlagQQ = 53,
  kFlagRdLabel = 54,  // ALL, OUTLIER, LEVERAGE, NONE: 54..57
  kFlagDdLabel = 58,  // 58..61
  kFlagDdNoInset = 62,
  kFlagRdNoInset = 63,
  kFlagFit = 64,
  kFlagNoLimits = 65,
  kFlagOnly = 67,
  kFlagNone = 68,
};

}  // namespace

void zplotopts(ProcCtx* ctx, const StmtNode* proc) {
  ctx->plotDD = stmtFlag(proc, kFlagDD);
  ctx->plotRD = stmtFlag(proc, kFlagRD);
  ctx->plotHist = stmtFlag(proc, kFlagHist);
  ctx->plotQQ = stmtFlag(proc, kFlagQQ);
  const bool fitAsked = stmtFlag(proc, kFlagFit);
  ctx->plotsNone = stmtFlag(proc, kFlagNone);
  ctx->plotsOnly = stmtFlag(proc, kFlagOnly);
  const bool all = stmtFlag(proc, kFlagAll);
  const bool request = ctx->plotDD || ctx->plotRD || ctx->plotHist || ctx->plotQQ || fitAsked || ctx->plotsOnly;
  if ((request || ctx->plotsNone || all) && ctx->graphicsOn == 0) hostMsgIssue(210, msg210::kGraphicsOff);
  if (ctx->graphicsOn != 0 && ctx->plotsNone && request) hostMsgIssue(210, msg210::kPlotsNoneWithOthers);
  // The fit plot is on by default; ONLY turns it off unless it was requested by name.
  ctx->plotFit = fitAsked || !ctx->plotsOnly;
  // ALL comes after the fit default so that it also overrides ONLY.
  if (all) ctx->plotDD = ctx->plotRD = ctx->plotHist = ctx->plotQQ = ctx->plotFit = 1;
  // Has to follow ALL, which may have just switched on either plot.
  ctx->plotNeedsRD = ctx->plotDD || ctx->plotRD;
  for (int i = 0; i < 4; ++i) {
    // The four label choices have consecutive flags, so i = 2 reads flag 56 here and flag 60
    // below.
    ctx->rdLabel[i] = stmtFlag(proc, kFlagRdLabel + i);
    ctx->ddLabel[i] = stmtFlag(proc, kFlagDdLabel + i);
  }
  ctx->rdInset = !stmtFlag(proc, kFlagRdNoInset);
  ctx->ddInset = !stmtFlag(proc, kFlagDdNoInset);
  ctx->plotLimits = !stmtFlag(proc, kFlagNoLimits);
}
