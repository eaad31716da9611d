/*
 * Solves the weighted least-squares system of the final residuals and weights to see how much one
 * more step would still gain, and separately copies a catalogue label into the fit status.
 */
#include "mest/final_check.h"

#include <cstring>

#include "frame/proc_ctx.h"
#include "host/services.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "mest/row_slices.h"
#include "numeric/constants.h"

bool zwlsfinalcheck(ProcCtx* ctx, const MFit* rows, const double* r, const double* w, WlsForm form,
                    double* finalCrit) {
  const int32_t p = rows->p;
  const WlsSystem sys = zwlsof(ctx, p);
  zwlszero(sys);
  OneSum sum{0.0};
  zrowpass(ctx, rows, &sys, &sum, [&](const WlsSystem& part, OneSum* s, int32_t i, const double* x, const MObs&) {
    zwlsadd(part, x, w[i], r[i], form);
    s->v += w[i] * r[i] * r[i];
  });
  const double wrss = sum.v;
  zwlscomplete(sys);
  // From a zero corner the sweep leaves minus the explained sum here: 0.5 explained of wrss 50
  // gives finalCrit 0.01.
  zwlsstep(sys)[p] = 0.0;
  zwlsfresh(sys, ctx->noInt);
  zwlssweep(sys);
  // Tested before wrss divides; finalCrit then stays unwritten.
  if (wrss < kRoundoff) return true;
  *finalCrit = -zwlsstep(sys)[p] / wrss;
  return *finalCrit < ctx->fitLowerBound;
}

void zmfitstatus(ProcCtx* ctx, int32_t label) {
  int32_t len = 0;
  const char* text = hostMsgTextRef(724, label, &len);
  if (text && len > 0) std::memcpy(ctx->fitStatus, text, static_cast<size_t>(len < 12 ? len : 12));
}
