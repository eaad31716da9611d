// The chi of S estimation: the S block's chi family (mest/loss_family.h;
// the CHIF= type of the scale copy) at its tuning constant. The subset
// search, the refinement, the expectation constants and the goodness-of-fit
// tables all read the family's chi entry, so they see the same chi to the
// last bit.
#pragma once
#include <cstdint>

#include "mest/loss_family.h"

struct ProcCtx;

// chi(u) for the chi type and tuning constant of the context's S block; 0
// for a type without a family.
double zschi(const ProcCtx* ctx, double u);
