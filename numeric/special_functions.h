// Gamma and beta special functions beneath the chi-square, F and beta
// distributions and the normal log tail.
#pragma once
#include <cstdint>

// ln Gamma(x); the error mark -99 for x <= kTinyNormal (numeric/constants.h).
double zlgamma(double x);
inline constexpr double kLgammaFail = -99.0;

// Remainder of Stirling's series: ln Gamma(x) - ((x - 0.5) ln x - x + ln sqrt(2 pi)).
double zstirlerr(double x);

// ln(1 + x) for x > -1, accurate near 0.
double zlog1p(double x);

// Regularised incomplete gamma function: *P = P(a, x), *Q = 1 - P(a, x) and the
// density *D = x^(a-1) e^(-x) / Gamma(a). Returns 0, or 1 (P = Q = -2, D = 0)
// for a negative argument or a series or fraction that does not settle.
int32_t zgammainc(double x, double a, double* P, double* Q, double* D);

// Regularised incomplete beta function *I = I_x(a, b) and the density
// *D = x^(a-1) (1-x)^(b-1) / B(a, b). Returns 0; 1 for a shape above
// 2147483647 (outputs untouched); -1 (I = -1, D = 0) for arguments outside the
// domain or a fraction that does not settle.
int32_t zbetainc(double x, double a, double b, double* I, double* D);

// ln B(a, b); the error mark 99 when a <= 0 or b <= 0.
double zlbeta(double a, double b);
inline constexpr double kLbetaFail = 99.0;
