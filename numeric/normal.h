// The standard normal distribution: distribution function, quantile, the
// logarithms of both tails and the density, and the Mills ratio.
#pragma once
#include <cstdint>

// P(Z <= x), in [0, 1]; a NaN gives a NaN.
double znormcdf(double x);

// The x with znormcdf(x) = p for p in [0, 1] (not checked). p = 0 gives
// -37.64030867301702, p = 1 gives 7.941345326170997; a failed lower-tail
// iteration gives kNormQuantFail.
double znormquant(double p);
inline constexpr double kNormQuantFail = -37.51776241585513;

// ln Phi(x), ln(1 - Phi(x)) and ln phi(x). Returns 0, or 1 when zmillsratio
// fails (then only *logpdf is written).
int32_t znormlogcdf(double x, double* logcdf, double* logsdf, double* logpdf);

// *r = (1 - Phi(x)) / phi(x). Returns 0, or 1 when the continued fraction did
// not settle within 100 passes (*r then holds its last value).
int32_t zmillsratio(double x, double* r);

// erfc(z) for z >= 0 by Cody's rational approximations (break points 0.46875
// and 4); shared by znormcdf and znormlogcdf.
double zerfcpos(double z);
