// zmmscale: the fixed scale of MM estimation from the residuals of the LTS
// or INEST= start, the M scale under the scale chi with constant c0.
#include <cmath>

#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "numeric/constants.h"
#include "smm/mm.h"

namespace {
// 2^-26.5: below it the scale counts as collapsed.
}  // namespace

double zmmscale(ProcCtx* ctx, const double* r) {
  if (ctx->maxIter < 1) return 1.0;
  const int32_t n = ctx->nObsUsed;
  const double df = static_cast<double>(n - ctx->parmRank);
  double s = 1.0;
  for (int32_t it = 0; it < ctx->maxIter; ++it) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += s * s * zmmchi0(ctx, r[i] / s);
    const double next = std::sqrt(sum / df / ctx->chiBeta);
    if (!(next >= kScaleCollapse)) {
      zcollapsed(ctx, &ctx->mmBlock->scaleCollapsed);
      return next;
    }
    const bool done = std::fabs(next - s) / next < ctx->singular;
    s = next;
    if (done) break;
  }
  return s;
}
