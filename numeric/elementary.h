// Scalar routines with fixed behaviour at the edges of the double range, used
// in place of the standard library on the estimators' per-observation paths.
#pragma once
#include <cstdint>

// e to the x by Cody and Waite's rational form. Never subnormal: +0 below
// -708.3964185 and for a NaN; above 709.78271289339 the overflow condition is
// reported to the host and the result is +infinity.
double zexp(double x);

// Hyperbolic tangent (Cody and Waite), built on zexp.
double ztanh(double x);

// x to the power y; *rc: 0 success, 1 overflow, 2 negative base with a
// non-integral exponent, 3 zero base with a non-positive exponent. On 1 to 3
// the result is the ordinary missing value.
double zpowrc(double x, double y, int32_t* rc);

// x times 2 to the k by exponent-field arithmetic: +0 stays +0, an exponent
// below the field gives +0, one above it +infinity (sign lost).
double zscalb2(double x, int32_t k);

// Mantissa of x with exponent field 1022 (magnitude in [0.5, 1) for a normal
// x); *e receives the biased exponent minus 1022. +0 gives 0 and *e = 0.
double zfrexp(double x, int32_t* e);

// The larger of a and b (b when a < b, else a).
int32_t zimax(int32_t a, int32_t b);

// Truncation toward zero to 32 bits with the hardware's answer for a NaN or an
// out-of-range value (the most negative int), without undefined behaviour.
int32_t ztrunc32(double x);
