// The chi functions of the MM fit: the MM block's chi family at c1 (weight,
// psi', rho) and at c0 (the scale form chi0).
#include "frame/proc_ctx.h"
#include "smm/mm.h"

namespace {

const LossFamily* family(const ProcCtx* ctx) { return zchifamily(ctx->mmBlock->chiFunction[0]); }

// Tukey's rho keeps its expanded form a^2/2 - a^2 v^2/2 + a^2 v^4/6 here.
LossFn rhoForm(const LossFamily* f) { return f->rhoExpanded ? f->rhoExpanded : f->rho; }

}  // namespace

double zmmwgt(const ProcCtx* ctx, double u) {
  const LossFamily* f = family(ctx);
  return f ? f->weight(u, zchiconsts(ctx->mmBlock->c1)) : 0.0;
}
double zmmdpsi(const ProcCtx* ctx, double u) {
  const LossFamily* f = family(ctx);
  return f ? f->dpsi(u, zchiconsts(ctx->mmBlock->c1)) : 0.0;
}
double zmmrho(const ProcCtx* ctx, double u) {
  const LossFamily* f = family(ctx);
  return f ? rhoForm(f)(u, zchiconsts(ctx->mmBlock->c1)) : 0.0;
}
double zmmchi0(const ProcCtx* ctx, double u) {
  const LossFamily* f = family(ctx);
  return f ? f->chi(u, zchiconsts(ctx->mmBlock->c0)) : 0.0;
}
