// The packed lower triangle of a symmetric matrix of order n, by rows: n(n+1)/2
// doubles, element (i, j), j <= i, at zpacksize(i) + j.
#pragma once
#include <cstdint>

inline constexpr int64_t zpacksize(int64_t order) { return order * (order + 1) / 2; }
