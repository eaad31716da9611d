// Numbers that routines across the module share, each defined once here.
#pragma once

// 2^-53, half the spacing of the doubles at 1: a sum or a pivot below it
// times its scale counts as zero.
inline constexpr double kRoundoff = 1.110223024625157e-16;
// About 1000 kRoundoff: the relative tolerance of pivots, ranks and steps
// that must survive the rounding of a whole sweep.
inline constexpr double kRoundoff1000 = 1.110223024625157e-13;
// The square root of kRoundoff.
inline constexpr double kSqrtRoundoff = 1.053671212772351e-8;
// A scale at or below it has collapsed to zero: the fit stops there.
inline constexpr double kScaleCollapse = kSqrtRoundoff;
// Just above the smallest normal double: a divisor below it would overflow.
inline constexpr double kTinyNormal = 2.225073858507202e-308;
// 1 / sqrt(2 pi), the standard normal density at 0.
inline constexpr double kInvSqrt2Pi = 0.3989422804014327;
// sqrt(2 pi), the divisor of the standard normal density.
inline constexpr double kSqrt2Pi = 2.5066282746310002;
// The largest finite double.
inline constexpr double kLargest = 1.7976931348623157e308;
