// Expectations under the standard normal that make the robust scales and
// tests consistent: beta = E[chi(Z)], the Gaussian efficiency
// E[Z psi(Z)]^2 / E[psi(Z)^2] of the S chi, and Lambda = E[psi^2] / E[psi'].
// Each is twice an integral over [0, 10] of the density times an even
// function of the current method's settings.
#pragma once
#include <cstdint>

struct ProcCtx;

// Integrand modes (the context's integrandMode).
enum EconstMode : uint8_t {
  kEcPsiSqM = 1,     // psi(x)^2 of the M weight function
  kEcDpsiM = 2,      // psi'(x) of the M weight function
  kEcPsiSqMM = 3,    // psi(x)^2 of the MM weight function
  kEcDpsiMM = 4,     // psi'(x) of the MM weight function
  kEcChiMScale = 5,  // chi of the M scale (TUKEY or HUBER with D)
  kEcChiS = 6,       // chi of the S block
  kEcChiMM = 7,      // chi of the MM block
  kEcXPsiS = 8,      // x psi(x) of the S block
  kEcPsiSqS = 9,     // psi(x)^2 of the S block (any other mode)
};

// Computes the constant the context's request flags ask for (Lambda, beta,
// efficiency, examined in that order) into the method block or the context.
// 0 on success; -1 after message 724/95, 724/195 or 724/212.
int32_t zeconst(ProcCtx* ctx);

// phi(x) g(x), g chosen by the context's integrand mode; ctx is the ProcCtx.
double zeconstint(double x, void* ctx);
