// The weight function of the M block: w(u) = psi(u)/u for the reweighting,
// psi'(u) for the covariance and the tests, rho(u) for the objective, each
// the M block's family (mest/loss_family.h) at its constants.
#pragma once
#include <cstdint>

#include "mest/loss_family.h"

struct ProcCtx;

// Option defaults: code 0 (no family named) becomes BISQUARE; every constant
// the family reads that is below 0 takes the family's default.
void zmwdefaults(int32_t* code, double* a, double* b, double* c);

// w(u), psi'(u) and rho(u) of the M block's family and constants; 0 for a
// code outside 1 to 10. u is a signed scaled residual.
double zmwgt(const ProcCtx* ctx, double u);
double zmdpsi(const ProcCtx* ctx, double u);
double zmrho(const ProcCtx* ctx, double u);

// The M block's constants a, b, c.
LossConsts zmconsts(const ProcCtx* ctx);

// zmwgt with the family and constants looked up once, for a pass that
// weights every row: the same w(u) to the last bit.
struct MWeight {
  LossFn weight;  // null for a code outside 1 to 10 (w = 0)
  LossConsts k;
  double operator()(double u) const { return weight ? weight(u, k) : 0.0; }
};
MWeight zmweightof(const ProcCtx* ctx);
