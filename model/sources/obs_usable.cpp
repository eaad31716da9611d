// An observation is usable when none of the flags 0x01, 0x02, 0x04 and 0x20
// is set; a CLASS level not found or a continuous value missing comes with
// 0x02.
#include "data/fetch/obs_fetch.h"
#include "model/sources/obs_usable.h"

int32_t zobsusable(DesignCtx* c, double* responses) {
  return (zobsfetch(c, responses, nullptr, nullptr) & kObsUnusable) == 0 ? 1 : 0;
}

int32_t zobsusablew(DesignCtx* c, double* weight) {
  return (zobsfetch(c, nullptr, weight, nullptr) & kObsUnusable) == 0 ? 1 : 0;
}
