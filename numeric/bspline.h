// B-spline basis functions at one point.
#pragma once
#include <cstdint>

inline constexpr int32_t kBspInside = 0;
inline constexpr int32_t kBspBelow = -1;
inline constexpr int32_t kBspAbove = 1;
inline constexpr int32_t kBspBadArgs = -2;

// The d+1 B-splines of degree d that can be nonzero at x, for the
// nondecreasing knots t[0..K-1]. h is the knot interval, advanced from its
// entry value (the caller sets it to d) while x is not below t[h], up to
// K - max(d, 1); basis[i] belongs to basis function h - d + i. Returns
// kBspInside, kBspBelow (basis (1, 0, ..)), kBspAbove (basis (.., 0, 1)), or
// kBspBadArgs when d < 0, K < d + max(d, 1) or h lies outside
// [d, K - max(d, 1)] (h unchanged, basis zero). dr, dl: d doubles each, scratch.
int32_t zbspbasis(double x, int32_t d, int32_t K, int32_t* h, const double* t, double* basis, double* dr,
                  double* dl);
