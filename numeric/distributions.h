// Chi-square, F and beta distribution functions: quantiles, the chi-square
// upper tail and the noncentral chi-square distribution.
#pragma once
#include <cstdint>

// Chi-square quantile at lower-tail probability p. Returns 0, or 1 with *out
// unchanged (p outside [0, 0.9999999999999), df outside (0, 1e14), or no
// convergence within 11 evaluations): callers preset *out.
int32_t zchisqquant(double p, double df, double* out);

// F(d1, d2) quantile at lower-tail probability p. Returns 0, or 1 with -1 in *out.
int32_t zfquant(double p, double d1, double d2, double* out);

// The F(d1, d2) value with upper-tail probability p, or -1 on failure.
double zfquantupper(double p, double d1, double d2);

// Beta(a, b) quantile at lower-tail probability p in [0, 1]. Returns 0, or 1
// with -1 in *out once the iteration has begun.
int32_t zbetaquant(double p, double a, double b, double* out);

// P(chi-square with df degrees of freedom > x), or the ordinary missing value
// when x is negative or a NaN, df is negative or the function fails.
double zchisqtail(double x, int32_t df);

// Lower and upper tails of the noncentral chi-square distribution. Returns 0;
// 1 for bad arguments, an unusable start index, a failure of zgammainc or a
// negligible start term; -1 when the sum does not settle within 1000 terms.
int32_t znchisqcdf(double x, double df, double nc, double* cdf, double* sdf);
