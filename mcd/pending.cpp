// The subset search, reweighting and final distances of two or more
// regressors are not built yet: such a run takes the failure path.
#include "mcd/mcd_run.h"

__attribute__((weak)) int32_t zmcdmultivariate(McdRun*) { return -3; }
