// Expectations under the standard normal that make the robust scales and
// tests consistent: Lambda = E[psi^2] / E[psi'], beta = E[chi(Z)] and the
// Gaussian efficiency E[Z psi]^2 / E[psi^2]. Each expectation is twice an
// integral over [0, 10] of the density times an even function g that the
// caller hands in.
#pragma once
#include <cstdint>

// An even integrand g(x, arg).
struct EconstFn {
  double (*g)(double x, const void* arg);
  const void* arg;
};

// The integrands of what a caller asks for; a pair whose first g is null is
// not computed.
struct EconstTable {
  EconstFn psiSq, dpsi;    // Lambda
  EconstFn chi;            // beta (dpsi unused)
  EconstFn xPsi, psiSqEff;  // efficiency
};

struct EconstValues {
  double lambda, beta, efficiency;
};

// The work area zeconst needs: the quadrature's interval records.
inline constexpr int32_t kEconstWorkBytes = 24128;

// Computes the asked constants (Lambda, beta, efficiency, in that order)
// into out, each only when its integrals succeeded. 0 on success; -1 after
// message 724/95, 724/195 or 724/212 at the first that failed.
int32_t zeconst(const EconstTable& t, double* work, EconstValues* out);
