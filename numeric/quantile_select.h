// Several order statistics of one array in one call, optionally weighted,
// with fixed-size records travelling with the values.
#pragma once
#include <cstdint>

// For each rank r (nondecreasing, >= -1; without weights <= n-1), with target
// t = r + 1 on the cumulative (scaled) weight scale C: out = v(j) for the
// smallest j with C(j) >= t; next (optional) = v(j+1) when t = C(j), else v(j).
// Weights w are scaled to sum to n. x, w and recs (recsize bytes each, tmp a
// scratch record) are reordered in place.
// Returns 0; -1 for bad arguments (n < 1, k < 1, k > 32, ranks out of order or
// range, a NaN value, a NaN or infinite weight), nothing written; -2 when the
// weights sum to 1e-12 or less (out then holds ranks[i] + 1).
int32_t zquantsel(int32_t n, double* x, double* w, int32_t k, const double* ranks, double* out, double* next,
                  void* recs, int32_t recsize, void* tmp);
