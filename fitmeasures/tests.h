// The robust tests of TEST statements: the Rn2 form and the reduced-model
// refits of the Rho test. Each returns 1 when it produced its results, 0
// when the test cannot go on (after its message).
#pragma once
#include <cstdint>

#include "host/msgarg.h"

struct ProcCtx;

int32_t ztestsweep(ProcCtx* ctx);
int32_t ztestnumm(ProcCtx* ctx);
int32_t ztestnummm(ProcCtx* ctx);

// The current test's label as a message argument (its length and text).
HostMsgArg ztestlabelarg(const ProcCtx* ctx);
