// zprocmain: one run of the procedure. The context and the statement buffer
// live in this frame for the whole run; every run ends here through the host.
#include <cstring>

#include "frame/lifecycle/lifecycle.h"
#include "frame/lifecycle/phases.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "host/records.h"
#include "host/services.h"
#include "host/session.h"
#include "data/timing/timing_tables.h"
#include "model/grammar/model_grammar.h"
#include "model/model_desc.h"

namespace {

// Drives one run from set-up to the end of the step. zprocmain zeroes the context, publishes it to
// the host, sets up and prepares the run, then fits one BY group after another. Each group gets a
// new pool and fresh timers. After a successful fit its TEST statements run before its OUTPUT
// statements, and return codes are merged into the context for the final hostStepEnd.
enum : int32_t {
  kWeightFunctionMedian = 8,
};

bool startsWith(const StmtNode* n, char c) { return n->name[0] == c; }

// Whether the TEST statements of the group may run; gives the one message
// that stops them otherwise.
bool testsMayRun(ProcCtx* ctx) {
  if (ctx->scaleCollapsed) {
    zwarn(ctx, msg724::kTestSkippedCollapse);
    return false;
  }
  int32_t note = 0;
  // M estimation with another weight function leaves note at 0, and the tests run.
  if (ctx->methodLTS) note = msg724::kTestSkippedLts;
  else if (ctx->methodS) note = msg724::kTestSkippedS;
  else if (ctx->methodM && ctx->mBlock && ctx->mBlock->weightFunction == kWeightFunctionMedian)
    note = msg724::kTestSkippedMedian;
  if (note == 0) return true;
  hostMsgIssue(724, note);
  zrcmerge(ctx, 1);
  return false;
}

void runTests(ProcCtx* ctx, StmtNode* model) {
  bool checked = false;
  // Starts after the MODEL statement in use, so TEST statements placed before it are not run.
  for (StmtNode* n = model->next; n; n = n->next) {
    if (!startsWith(n, 'T')) continue;
    // Checked at the first TEST statement only: a group without one gets no message, and a group
    // with several gets one.
    if (!checked) {
      checked = true;
      if (!testsMayRun(ctx)) return;
    }
    zrcmerge(ctx, ztests(ctx, n));
  }
}

void runOutputs(ProcCtx* ctx, StmtNode* model) {
  for (StmtNode* n = model->next; n; n = n->next)
    if (startsWith(n, 'O')) zrcmerge(ctx, zoutdata(ctx, n));
}

void startGroup(ProcCtx* ctx) {
  HostPool* pool = hostPoolCreate(0x2000, 0x2000, 4);
  if (!pool) zprocabort(ctx, 1016, 0);
  if (ctx->designCtx && ctx->designCtx->data) ctx->designCtx->data->pool = pool;
  ctx->groupStart = hostTimerSeconds();
  ctx->xprodSeconds = 0.0;
  ctx->winSeconds = 0.0;
  // The team clocks are copied into the context after the fit, so they restart here to cover this
  // group alone.
  ctx->winTeam.elapsed = 0.0;
  ctx->xprodTeam.elapsed = 0.0;
  ctx->testIndex = 0;
  ctx->outputIndex = -1;
}

void fitGroup(ProcCtx* ctx) {
  StmtNode* model = ctx->modelNode;
  startGroup(ctx);
  const int32_t rc = zfitgroup(ctx, model);
  if (rc != 0) {
    zrcmerge(ctx, rc);
  } else {
    runTests(ctx, model);
    runOutputs(ctx, model);
    if (ctx->perfOptions.timing) {
      ctx->winSeconds = ctx->winTeam.elapsed;
      ctx->xprodSeconds = ctx->xprodTeam.elapsed;
      zscaltiming(ctx);
    }
  }
  // These resets and the release also follow a failed fit. scaleCollapsed must last until runTests
  // has read it, and clearing it keeps one group's collapse from stopping the next group's tests.
  ctx->noValidObs = 0;
  ctx->scaleCollapsed = 0;
  zdesignfree(ctx->designCtx, -1);
}

void byGroups(ProcCtx* ctx) {
  HostDataView* view = hostViewOf(ctx->dataSet);
  hostDsPosition(view, kDsPosFirstGroup);
  while (hostDsNextGroup(view)) fitGroup(ctx);
}

}  // namespace

extern "C" void zprocmain() {
  zparseinit();
  ProcCtx ctx;
  StmtBuffer stmtBuffer;
  std::memset(&ctx, 0, sizeof ctx);
  std::memset(&stmtBuffer, 0, sizeof stmtBuffer);
  ctx.stmtBuffer = &stmtBuffer;
  // Must precede zprocsetup, which installs zprocterm: that handler finds the context through this
  // pointer.
  gHostCtx->session->proc->procCtx = &ctx;
  zprocsetup(&ctx);
  zprocprep(&ctx, ctx.modelNode);
  if (!ctx.noValidObs) byGroups(&ctx);
  if (ctx.outManager) ctx.strContext = nullptr;
  hostStepEnd(ctx.returnCode, 0);
}
