// The classification of the records of the OUTPUT pass.
#include "diag/output_record.h"

#include <cmath>

#include "data/fetch/obs_fetch.h"

OutputRecordClass zoutputclass(uint32_t flags, double weight, bool hasWeight) {
  // The observation pass keeps a record without the unusable flags and with
  // a positive weight, an infinite one included.
  const bool kept = (flags & kObsUnusable) == 0 && weight > 0.0;
  if (flags & (kObsExplMissing | kObsEffectUnusable)) return {OutputRowKind::kAllMissing, kept};
  const bool weightUsable = !hasWeight || (std::isfinite(weight) && weight > 0.0);
  if ((flags & kObsWeight) || !weightUsable) return {OutputRowKind::kPrediction, kept};
  if (flags & kObsRespMissing) return {OutputRowKind::kNoResponse, kept};
  return {OutputRowKind::kFull, kept};
}
