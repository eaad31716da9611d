// The M-estimation block: weight function and its constants, the scale
// method, convergence and covariance forms.
#include "frame/lifecycle/lifecycle.h"
#include "frame/options/method_opts.h"
#include "frame/options/options.h"
#include "frame/proc_ctx.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "mest/weight_functions.h"

namespace {

// Builds the M-estimation block from the procedure statement and hangs it on the context. The
// weight function and its constants are read first, then the scale, which comes either from a
// fixed value or from a scale method. The LTS scale method also creates an LTS block on the
// context. Convergence and covariance flags are copied last.
enum MSlot : int32_t {
  kSlotWeightFunction = 16,
  kSlotC = 17,
  kSlotA = 18,
  kSlotB = 19,
  kSlotScaleMethod = 20,
  kSlotScaleValue = 21,
  kSlotTukeyD = 41,
  kSlotHuberD = 42,
};
enum MFlag : int {
  kFlagH1 = 19,
  kFlagH2 = 20,
  kFlagH3 = 21,
  kFlagResid = 22,
  kFlagCoef = 23,
  kFlagWeight = 24,
};
// Marks a constant absent from the statement, so that zmwdefaults can tell it from a given one.
constexpr double kNotGiven = -1.0;
constexpr double kDefaultD = 2.5;

void weightFunction(MBlock* b, const StmtNode* proc) {
  b->weightFunction = zoptint(proc, kSlotWeightFunction, 0);
  b->a = zoptnum(proc, kSlotA, kNotGiven);
  b->b = zoptnum(proc, kSlotB, kNotGiven);
  b->c = zoptnum(proc, kSlotC, kNotGiven);
  zmwdefaults(&b->weightFunction, &b->a, &b->b, &b->c);
}

void scaleSettings(ProcCtx* ctx, MBlock* b, const StmtNode* proc) {
  if (stmtSlot(proc, kSlotScaleValue)) {
    const double v = zoptnum(proc, kSlotScaleValue, 0.0);
    // Written as a negated test so that NaN is refused along with zero and negative values.
    if (!(v > 0.0)) {
      hostMsgIssue(724, msg724::kFixedScaleNotPositive, {msgDouble(v)});
      zprocabort(ctx, 1012, 0);
    }
    // A given scale is stored in the block and in the context, and the return skips the scale
    // method slot altogether.
    b->scale = v;
    ctx->scale = v;
    b->fixedScale = 1;
    b->scaleMethod = kScaleMed;
    return;
  }
  b->scaleMethod = zoptint(proc, kSlotScaleMethod, 0);
  if (b->scaleMethod == 0) b->scaleMethod = kScaleMed;
  if (b->scaleMethod == kScaleLar || b->scaleMethod == kScaleLts) b->fixedScale = 1;
  // The null node makes zltsblockopts take its defaults, such as 5 subgroups of size 300, instead
  // of reading slots of this statement.
  if (b->scaleMethod == kScaleLts) zltsblockopts(ctx, nullptr);
  if (b->scaleMethod == kScaleTukey) b->d = zoptnum(proc, kSlotTukeyD, kDefaultD);
  if (b->scaleMethod == kScaleHuber) b->d = zoptnum(proc, kSlotHuberD, kDefaultD);
}

}  // namespace

void zmblockopts(ProcCtx* ctx, const StmtNode* proc) {
  auto* b = static_cast<MBlock*>(zrunblock(ctx, sizeof(MBlock)));
  ctx->mBlock = b;
  weightFunction(b, proc);
  scaleSettings(ctx, b, proc);
  b->critResid = stmtFlag(proc, kFlagResid);
  b->critCoef = stmtFlag(proc, kFlagCoef);
  b->critWeight = stmtFlag(proc, kFlagWeight);
  b->asympH2 = stmtFlag(proc, kFlagH2);
  b->asympH3 = stmtFlag(proc, kFlagH3);
  // H1 is the fallback form: asking for H2 alone leaves it off, asking for none turns it on.
  b->asympH1 = stmtFlag(proc, kFlagH1) || (!b->asympH2 && !b->asympH3);
  zsetmethodname(b->methodName, "M Estimation  ");
}
