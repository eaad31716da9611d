// Order statistics of the summary statistics and the medians of the fits:
// by selection in memory, or through a sorted utility store.
#pragma once
#include <cmath>
#include <cstdint>

struct ProcCtx;
struct HostStore;

// The order statistics one statistic averages, by the position rule of n
// sorted values (h = n/2, q = h/2, h' = h + n mod 2): lo == hi for a single
// one. which: 0 Q1, 1 median, 2 Q3. One value is its own quartiles.
struct OrderPair {
  int64_t lo, hi;
};
OrderPair zquantpos(int32_t n, int32_t which);

// The midpoint of two order statistics, (a + b) / 2; when that sum
// overflows, a / 2 + b / 2, so that a representable midpoint stays finite.
inline double zquantmid(double a, double b) {
  const double m = (a + b) * 0.5;
  if (std::isfinite(m) || !std::isfinite(a) || !std::isfinite(b)) return m;
  return a * 0.5 + b * 0.5;
}

// Hoare's FIND: after the call x[k] is the k-th order statistic (from 0),
// nothing before it is greater and nothing after it smaller.
void zfind(double* x, int64_t n, int64_t k);

// out[0] the median (quartiles 0), or out[0..2] Q1, median, Q3; x is
// reordered. method is 1 at every call. Order statistics are exact, so the
// results do not depend on how x is reordered; where they could (a NaN or a
// negative zero among the values, or an infinity, which makes |x - median|
// NaN), or where a sample's brackets miss, FIND runs over the whole array.
void zmedian(int32_t method, int32_t quartiles, int32_t n, double* x, double* out);
// The same from the first n doubles of store s, which is replaced by its
// sorted copy (ctx->quantStore).
void zstorequant(ProcCtx* ctx, int32_t quartiles, int32_t n, HostStore* s, double* out);
// The median of x as zmedian gives it. With threads and enough values the
// team takes the passes over the whole array; else zmedian. x is reordered.
double zmedianteam(ProcCtx* ctx, int32_t n, double* x);
