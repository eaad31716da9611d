// The slice decision of the fit measures' passes.
#include "fitmeasures/fit_measures.h"
#include "mest/m_rows.h"
#include "mest/row_slices.h"

int32_t zfitslices(ProcCtx* ctx) {
  const MFit f = zmfitrows(ctx);
  return zslicecount(ctx, &f);
}
