// The normal expectations of the estimators' loss functions (zeconst,
// numeric/scale_constants.h), each from the loss entry and constants its
// caller names, on a work area from the run's first pool.
#pragma once
#include <cstdint>

#include "mest/loss_family.h"

struct ProcCtx;
struct MBlock;

// Lambda = E[psi^2] / E[psi'] of a family's weight and psi' at k, into
// *lambda; beta = E[chi] of a chi entry at k (chi null: chi = 1); the
// efficiency E[Z psi]^2 / E[psi^2] of a bounded family's psi at c (null:
// psi = 0). 0, or -1 after zeconst's message; the result is written only
// on success. No work area: abort 1016.
int32_t zexpectlambda(ProcCtx* ctx, const LossFamily* f, const LossConsts& k, double* lambda);
int32_t zexpectbeta(ProcCtx* ctx, LossFn chi, const LossConsts& k, double* beta);
int32_t zexpectefficiency(ProcCtx* ctx, const LossFamily* f, double c, double* efficiency);

// The chi of M's scale method: SCALE=TUKEY and SCALE=HUBER with D, null
// (chi = 1) for any other.
LossFn zmscalechi(const MBlock* m);
