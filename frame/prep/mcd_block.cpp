// The McdBlock of the run and the LEVERAGE suboptions of the MODEL
// statement that fill it.
#include "frame/options/method_opts.h"
#include "frame/options/options.h"
#include "frame/prep/prep.h"
#include "frame/proc_ctx.h"
#include "host/grammar.h"

namespace {

struct GivenFlag {
  int32_t flag;
  uint8_t McdBlock::*field;
};
// These are flag numbers, a separate numbering from the slots below: flag 18 tells that PTOL was
// given, while slot 18 holds the MCD cutoff.
const GivenFlag kGiven[] = {
    {7, &McdBlock::cutoffGiven},   {8, &McdBlock::cutoffAlphaGiven}, {16, &McdBlock::mcdCutoffGiven},
    {17, &McdBlock::mcdAlphaGiven}, {18, &McdBlock::ptolGiven},      {19, &McdBlock::pcutoffGiven},
    {20, &McdBlock::palphaGiven},  {24, &McdBlock::mcdInfo},
};

enum LeverageSlot : int32_t {
  kSlotCutoff = 11,
  kSlotH = 13,
  kSlotMcdCutoff = 18,
  kSlotPtol = 19,
  kSlotPcutoff = 20,
};

}  // namespace

void zmcdblock(ProcCtx* ctx, const StmtNode* model) {
  // Needs zmodelopts to have set leverageOn. On this return mcdBlock stays null.
  if (!ctx->leverageOn && !ctx->plotNeedsRD) return;
  auto* b = static_cast<McdBlock*>(zrunalloc(ctx, sizeof(McdBlock)));
  ctx->mcdBlock = b;
  // Must come before the values, which read cutoffGiven and ptolGiven.
  for (const GivenFlag& g : kGiven) b->*g.field = stmtFlag(model, g.flag) ? 1 : 0;
  // One slot holds CUTOFF= or CUTOFFALPHA=; the flag says which.
  const double cut = zoptnum(model, kSlotCutoff, -1.0);
  // A value of 3 with the flag on gives cutoffValue 3 and cutoffAlpha -1; 0.05 with the flag off
  // gives -1 and 0.05. With neither option both are -1.
  b->cutoffValue = b->cutoffGiven ? cut : -1.0;
  b->cutoffAlpha = b->cutoffGiven ? -1.0 : cut;
  b->mcdCutoff = zoptnum(model, kSlotMcdCutoff, 0.975);
  // The default follows SINGULAR= after its range check: 1e-12 gives 1e-9.
  b->projTol = b->ptolGiven ? zoptnum(model, kSlotPtol, 1000.0 * ctx->singular) : 1000.0 * ctx->singular;
  b->projCutoff = zoptnum(model, kSlotPcutoff, 10.82757);
  b->h = zoptint(model, kSlotH, 0);
  b->singular = ctx->singular;
  zsetmethodname(b->methodName, "MCD Estimation");
}
