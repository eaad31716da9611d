// The M block's weight function: its family and constants, read at every
// call.
#include "mest/weight_functions.h"

#include "frame/proc_ctx.h"

void zmwdefaults(int32_t* code, double* a, double* b, double* c) {
  if (*code == 0) *code = kWfBisquare;
  const LossFamily* f = zmwfamily(*code);
  if (!f) return;
  // A family default below 0 leaves the constant as given, and so does a given value of 0 or more:
  // with a default of 2, -1 becomes 2 and 0 stays 0.
  if (f->defaults.a >= 0 && *a < 0) *a = f->defaults.a;
  if (f->defaults.b >= 0 && *b < 0) *b = f->defaults.b;
  if (f->defaults.c >= 0 && *c < 0) *c = f->defaults.c;
}

LossConsts zmconsts(const ProcCtx* ctx) { return {ctx->mBlock->a, ctx->mBlock->b, ctx->mBlock->c}; }

double zmwgt(const ProcCtx* ctx, double u) { return zmweightof(ctx)(u); }

MWeight zmweightof(const ProcCtx* ctx) {
  const LossFamily* f = zmwfamily(ctx->mBlock->weightFunction);
  // The constants are copied, so a later change to the M block does not reach an MWeight already
  // made; take a new one after such a change.
  return MWeight{f ? f->weight : nullptr, zmconsts(ctx)};
}

double zmdpsi(const ProcCtx* ctx, double u) {
  const LossFamily* f = zmwfamily(ctx->mBlock->weightFunction);
  return f ? f->dpsi(u, zmconsts(ctx)) : 0.0;
}

double zmrho(const ProcCtx* ctx, double u) {
  const LossFamily* f = zmwfamily(ctx->mBlock->weightFunction);
  return f ? f->rho(u, zmconsts(ctx)) : 0.0;
}
