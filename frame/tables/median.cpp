// zmedian: quartiles and medians by Hoare's FIND, in place.
#include "frame/tables/quantiles.h"

OrderPair zquantpos(int32_t n, int32_t which) {
  if (n <= 1) return {0, 0};
  const int64_t h = n / 2, q = h / 2, h2 = h + n % 2;
  switch (which) {
    case 0: return h % 2 ? OrderPair{q, q} : OrderPair{q - 1, q};
    case 1: return n % 2 ? OrderPair{h, h} : OrderPair{h - 1, h};
    default: return h % 2 ? OrderPair{h2 + q, h2 + q} : OrderPair{h2 + q - 1, h2 + q};
  }
}

namespace {

// After the call x[k] is the k-th order statistic, nothing before it is
// greater and nothing after it smaller.
void find(double* x, int64_t n, int64_t k) {
  int64_t l = 0, r = n - 1;
  while (l < r) {
    const double v = x[k];
    int64_t i = l, j = r;
    do {
      while (x[i] < v) ++i;
      while (v < x[j]) --j;
      if (i <= j) {
        const double t = x[i];
        x[i] = x[j];
        x[j] = t;
        ++i;
        --j;
      }
    } while (i <= j);
    if (j < k) l = i;
    if (k < i) r = j;
  }
}

double selected(double* x, int32_t n, int64_t k) {
  find(x, n, k);
  return x[k];
}

// Each selection runs over the whole array and is read right after it.
double statistic(double* x, int32_t n, int32_t which) {
  const OrderPair pos = zquantpos(n, which);
  if (pos.lo == pos.hi) return selected(x, n, pos.hi);
  const double a = selected(x, n, pos.lo);
  const double b = selected(x, n, pos.hi);
  return zquantmid(a, b);
}

}  // namespace

void zmedian(int32_t, int32_t quartiles, int32_t n, double* x, double* out) {
  if (n <= 0) return;
  if (!quartiles) {
    out[0] = statistic(x, n, 1);
    return;
  }
  for (int32_t which = 0; which < 3; ++which) out[which] = statistic(x, n, which);
}
