// Counting, stepping and drawing subsets of observations 0..n-1, and the
// breakdown value of a coverage.
#include "lts/toolkit.h"
#include "numeric/basic.h"

namespace {

constexpr int32_t kCap = 2147483647;

// One uniform draw scaled to 0..m-1 before any clamp.
int32_t drawBelow(uint32_t* seed, int32_t m) {
  return static_cast<int32_t>(zuniform(seed) * static_cast<double>(m));
}

}  // namespace

int32_t zbinomcap(int32_t k, int32_t n) {
  double d = 1.0;
  for (int32_t i = 0; i < k; ++i) {
    d = d * static_cast<double>(n - i) / static_cast<double>(k - i);
    if (d >= 2147483647.0) return kCap;
  }
  d = d + 0.5;
  return d >= 2147483647.0 ? kCap : static_cast<int32_t>(d);
}

void znextcomb(int32_t p, int32_t n, int32_t* idx, int32_t* newlast, int32_t* oldlast) {
  *oldlast = idx[p - 1];
  idx[p - 1] += 1;
  *newlast = idx[p - 1];
  // The first index is never checked against its bound: the caller stops
  // after the last subset.
  int32_t m = p - 1;
  while (m > 0 && idx[m] > n - p + m) {
    --m;
    idx[m] += 1;
    *newlast = -1;
    for (int32_t t = m + 1; t < p; ++t) idx[t] = idx[t - 1] + 1;
  }
}

void zranidx(int32_t k, int32_t n, uint32_t* seed, int32_t* out) {
  for (int32_t i = 0; i < k; ++i) {
    int32_t r;
    bool taken;
    do {
      r = drawBelow(seed, n);
      if (r > n - 1) r = n - 1;
      taken = false;
      for (int32_t j = 0; j < i && !taken; ++j) taken = out[j] == r;
    } while (taken);
    out[i] = r;
  }
}

int32_t zsubgroups(int32_t n, int32_t ngroups, const int32_t* counts, uint32_t* seed, int32_t* out,
                   int32_t stride) {
  int32_t total = 0;
  int32_t remaining = n;
  int32_t* group = out + stride;
  for (int32_t g = 0; g < ngroups; ++g) {
    for (int32_t c = 0; c < counts[g]; ++c) {
      // The r-th number not yet taken: one walk over the sorted drawn list.
      int32_t r = drawBelow(seed, remaining);
      int32_t j = 0;
      while (j < total && r >= out[j]) {
        ++r;
        ++j;
      }
      for (int32_t t = total; t > j; --t) {
        out[t] = out[t - 1];
        group[t] = group[t - 1];
      }
      out[j] = r;
      group[j] = g;
      ++total;
      --remaining;
    }
  }
  return total;
}

int32_t zbdpercent(int32_t h, int32_t n, int32_t p, double* pct) {
  const int32_t m = (n + p + 1) / 2;
  const int32_t v = h > m ? n - h + 1 : h - p;
  *pct = static_cast<double>(v) / static_cast<double>(n) * 100.0;
  return 0;
}
