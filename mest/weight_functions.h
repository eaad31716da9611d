// The ten weight-function families of M estimation, one record each: the
// weight w(u) = psi(u)/u of the reweighting, the derivative psi'(u) of the
// covariance and the tests, and the objective rho(u). The quadrature of the
// scale constants integrates the same records.
#pragma once
#include <cstdint>

struct ProcCtx;

// The constants of a family; HAMPEL reads a, b and c, MEDIAN none, every other
// family c alone.
struct MWeightConsts {
  double a, b, c;
};

using MWeightFn = double (*)(double u, const MWeightConsts& k);

struct MWeightFamily {
  const char* keyword;
  MWeightConsts defaults;  // a constant the family does not read is -1
  MWeightFn weight;        // w(u)
  MWeightFn dpsi;          // psi'(u)
  MWeightFn rho;           // rho(u)
};

inline constexpr int32_t kMWeightFamilies = 10;

// The family of a weight-function code 1 to 10, null for any other code.
const MWeightFamily* zmwfamily(int32_t code);

// Option defaults: code 0 (no family named) becomes BISQUARE; every constant
// the family reads that is below 0 takes the family's default.
void zmwdefaults(int32_t* code, double* a, double* b, double* c);

// w(u), psi'(u) and rho(u) of the M block's family and constants; 0 for a
// code outside 1 to 10. u is a signed scaled residual.
double zmwgt(const ProcCtx* ctx, double u);
double zmdpsi(const ProcCtx* ctx, double u);
double zmrho(const ProcCtx* ctx, double u);
