/*
 * Picks the source of the observation values once, in the constructor: the dense matrix for a
 * sliced pass, else a sequential reader, which ignores the index.
 */
#include "fitmeasures/obs_passes.h"

#include "frame/passes/design_matrix.h"
#include "frame/proc_ctx.h"

ObsValues::ObsValues(ProcCtx* ctx, int32_t slices) {
  if (slices > 0) {
    matrix_ = ctx->designMatrix;
    return;
  }
  zkeptbeginvalues(&rd_, ctx);
}

MObs ObsValues::operator()(int32_t i) {
  MObs o;
  if (matrix_) {
    zmmatrixobs(matrix_, i, &o);
    return o;
  }
  const KeptObs k = zkeptnextobs(&rd_);
  o.y = k.y;
  o.f = k.f;
  o.weight = k.weight;
  o.freq = k.freq;
  o.offset = k.offset;
  return o;
}
