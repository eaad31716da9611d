// Shell sorts, selection by Hoare's FIND on one or two keys, strided copy.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstring>

#include "data/parallel/par_team.h"
#include "lts/toolkit.h"

namespace {

template <class T>
void shellSort(int ascending, int32_t n, T* a) {
  if (n / 2 < 1) return;
  for (int32_t g = n / 2; g > 0; g /= 2) {
    for (int32_t i = g; i < n; ++i) {
      const T t = a[i];
      int32_t j = i;
      for (int32_t k = i - g; k >= 0 && (ascending != 0 ? a[k] > t : a[k] < t); k -= g) {
        a[j] = a[k];
        a[k] = t;
        j = k;
      }
    }
  }
}

// FIND in the order given by ord (capture reads the pivot's values once,
// before an exchange can move them; less and greater are strict); swap
// exchanges every carried array at two positions.
template <class Order, class Swap>
void hoareFind(int32_t k, int32_t n, Order ord, Swap swap) {
  int32_t l = 0, r = n - 1;
  while (l < r) {
    const auto pivot = ord.capture(k);
    int32_t i = l, j = r;
    while (i <= j) {
      while (ord.less(i, pivot)) ++i;
      while (ord.greater(j, pivot)) --j;
      if (i <= j) {
        swap(i, j);
        ++i;
        --j;
      }
    }
    if (j < k) l = i;
    if (k < i) r = j;
  }
}

struct OneKey {
  const double* x;
  double capture(int32_t p) const { return x[p]; }
  bool less(int32_t i, double t) const { return x[i] < t; }
  bool greater(int32_t j, double t) const { return t < x[j]; }
};

struct TwoKeys {
  const double* tie;
  const double* key;
  struct Pair {
    double key, tie;
  };
  Pair capture(int32_t p) const { return {key[p], tie[p]}; }
  bool less(int32_t i, Pair t) const { return key[i] < t.key || (key[i] == t.key && tie[i] < t.tie); }
  bool greater(int32_t j, Pair t) const { return key[j] > t.key || (key[j] == t.key && tie[j] > t.tie); }
};

template <class T>
void exchange(T* a, int32_t i, int32_t j) {
  const T t = a[i];
  a[i] = a[j];
  a[j] = t;
}

void identity(int32_t n, int32_t* idx) {
  for (int32_t i = 0; i < n; ++i) idx[i] = i;
}

}  // namespace

// Integers in order are the same whatever sort put them there, so the
// indices take the faster sort.
void zshelli(int ascending, int32_t n, int32_t* a) {
  if (n < 2) return;
  if (ascending != 0) std::sort(a, a + n);
  else std::sort(a, a + n, std::greater<int32_t>());
}
void zshelld(int ascending, int32_t n, double* a) { shellSort(ascending, n, a); }

namespace {

constexpr int32_t kMaxRuns = 64;

// The runs of a sort on the team: run k is [at[k], at[k + 1]) of from.
struct SortRuns {
  double* from;
  double* to;
  int32_t at[kMaxRuns + 1];
  int32_t count;
};

void sortRun(void* arg, int32_t k) {
  const SortRuns* r = static_cast<const SortRuns*>(arg);
  std::sort(r->from + r->at[k], r->from + r->at[k + 1]);
}

// Runs 2k and 2k + 1 merged into to (a last odd run copied).
void mergeRuns(void* arg, int32_t k) {
  const SortRuns* r = static_cast<const SortRuns*>(arg);
  const int32_t a = r->at[2 * k], m = r->at[std::min(2 * k + 1, r->count)], e = r->at[std::min(2 * k + 2, r->count)];
  std::merge(r->from + a, r->from + m, r->from + m, r->from + e, r->to + a);
}

}  // namespace

void zsortdteam(ParTeam* team, int32_t n, double* a, double* work) {
  if (team == nullptr || team->threadCount < 2 || !zteamuse(team, static_cast<double>(n))) {
    std::sort(a, a + n);
    return;
  }
  SortRuns r{a, work, {}, std::min(team->threadCount, kMaxRuns)};
  for (int32_t k = 0; k <= r.count; ++k) r.at[k] = zteamrunstart(k, n, r.count);
  ztaskrun(team, r.count, &sortRun, &r);
  while (r.count > 1) {
    const int32_t pairs = (r.count + 1) / 2;
    ztaskrun(team, pairs, &mergeRuns, &r);
    for (int32_t k = 0; k <= pairs; ++k) r.at[k] = r.at[std::min(2 * k, r.count)];
    r.count = pairs;
    std::swap(r.from, r.to);
  }
  if (r.from != a) std::memcpy(a, r.from, sizeof(double) * static_cast<size_t>(n));
}

double zselect(int32_t k, int32_t n, double* x, int32_t* idx) {
  identity(n, idx);
  hoareFind(k, n, OneKey{x}, [&](int32_t i, int32_t j) {
    exchange(x, i, j);
    exchange(idx, i, j);
  });
  return x[k];
}

double zselect2(int32_t k, int32_t n, double* tiekey, double* key, int32_t* idx, double* keyout) {
  identity(n, idx);
  hoareFind(k, n, TwoKeys{tiekey, key}, [&](int32_t i, int32_t j) {
    exchange(idx, i, j);
    exchange(tiekey, i, j);
    exchange(key, i, j);
  });
  *keyout = key[k];
  return tiekey[k];
}

void zdcopy(int32_t n, const double* x, int32_t incx, double* y, int32_t incy) {
  if (n <= 0) return;
  if (incx == 1 && incy == 1) {
    const auto xa = reinterpret_cast<uintptr_t>(x), ya = reinterpret_cast<uintptr_t>(y);
    const uintptr_t bytes = sizeof(double) * static_cast<uintptr_t>(n);
    const bool disjoint = xa + bytes <= ya || ya + bytes <= xa;
    if (disjoint) {
      std::memcpy(y, x, sizeof(double) * static_cast<size_t>(n));
      return;
    }
  }
  const int64_t fx = incx >= 0 ? 0 : static_cast<int64_t>(1 - n) * incx;
  const int64_t fy = incy >= 0 ? 0 : static_cast<int64_t>(1 - n) * incy;
  for (int64_t m = 0; m < n; ++m) y[fy + m * incy] = x[fx + m * incx];
}
