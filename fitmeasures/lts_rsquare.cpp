// zltsrsquare: the LTS R-square, 1 - (sLTS / s0)^2 with s0 the LTS scale of
// the model without regressors, and its table "LTSRSquare".
#include <cmath>
#include <cstring>

#include "fitmeasures/fit_measures.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "host/pool.h"
#include "host/strings.h"
#include "lts/toolkit.h"

namespace {

// Both scales carry the same factor, so their ratio compares the raw scales. The early return for
// the intercept-only model leaves rSquareScale as it was.
double rSquare(ProcCtx* ctx) {
  LtsBlock* b = ctx->ltsBlock;
  // The location-scale fit (the intercept alone) has nothing to compare.
  if (ctx->parmRank == 1 && !ctx->noInt) return 0.0;
  const double sFit = b->factor * b->rawScale;
  b->rSquareScale = sFit;
  const int32_t n = b->n, p = b->p, h = b->h;
  // rsqWork holds at least 2n values: the responses go in the second half because the first is
  // passed to zltsuniv as a separate array.
  double* y = b->rsqWork + n;
  // Rows are p + 1 long with the response last: for p = 2, row 3 has it at index 3 * 3 + 2 = 11.
  for (int32_t i = 0; i < n; ++i) y[i] = b->dataRows[static_cast<int64_t>(i) * (p + 1) + p];
  double s0 = 0.0;
  if (!ctx->noInt) {
    zshelld(1, n, y);
    int32_t start = 0;
    zltsuniv(b, b->factor, y, b->rsqWork, &s0, h, n, &start, &ctx->winTeam);
  } else {
    // Without an intercept the null residuals are the responses themselves. Sorting puts the h
    // smallest squares first: for y = 1, -2, 3, 10 and h = 3 the sum is 1 + 4 + 9 = 14.
    double* sq = b->rsqSquares;
    for (int32_t i = 0; i < n; ++i) sq[i] = y[i] * y[i];
    zshelld(1, n, sq);
    double s = 0.0;
    for (int32_t i = 0; i < h; ++i) s += sq[i];
    s0 = b->factor * std::sqrt(s / h);
  }
  // A null scale of practically 0 gives 1 without dividing; scales of 2 and 4 give 1 - 0.25 =
  // 0.75.
  double r = std::fabs(s0) < kFitTiny ? 1.0 : 1.0 - (sFit / s0) * (sFit / s0);
  r = std::fmin(1.0, std::fmax(r, 0.0));
  return std::isnan(r) ? 0.0 : r;
}

}  // namespace

void zltsrsquare(ProcCtx* ctx) {
  const double r = rSquare(ctx);
  ctx->ltsBlock->rSquare = r;
  auto* name = static_cast<char*>(zfitalloc(ctx, 8));
  std::memcpy(name, "R-Square", 8);
  double value = r;
  DataTable t = ztablecreate(ctx, "LTSRSquare", hostStrMsg(0, 148));
  MsgAttr nameCol[] = {attrInt(akDataType, vtFixedChars), attrString(akName, hostStrLiteral("Name", -1)),
                       attrInt(akLength, 8), attrBinding(name)};
  ztablecolumnrecs(t, nameCol);
  ztablecolumn(t, vtDouble, "Value", 0, &value);
  ztableopen(ctx, t, "vorn.Durafit.LTSRSquare");
  ztablerow(t);
  ztableclose(ctx, t);
  zpoolfree(ctx->fitPool, name);
}
