#include "numeric/quantile_select.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr int32_t kMaxWindows = 32;
constexpr double kTargetSlack = 1.0000000000002274;  // 1 + 2^-42: rounding of weight sums
constexpr double kInf = std::numeric_limits<double>::infinity();

// The array being selected from, with what travels with each value.
struct Data {
  double* x;
  double* w;  // null: every value weighs 1
  unsigned char* recs;
  int32_t recsize;
  unsigned char* tmp;
  double scale;  // n / W

  double weight(int32_t i) const { return w ? scale * w[i] : 1.0; }
  void swap(int32_t i, int32_t j) const {
    if (i == j) return;
    std::swap(x[i], x[j]);
    if (w) std::swap(w[i], w[j]);
    if (recs) {
      unsigned char* a = recs + static_cast<int64_t>(i) * recsize;
      unsigned char* b = recs + static_cast<int64_t>(j) * recsize;
      std::memcpy(tmp, a, recsize);
      std::memcpy(a, b, recsize);
      std::memcpy(b, tmp, recsize);
    }
  }
};

// The ranks' targets live in out until each is resolved.
struct Ranks {
  double* out;
  double* next;
  double t(int32_t r) const { return out[r]; }
  void set(int32_t r, double value, double following) const {
    out[r] = value;
    if (next) next[r] = following;
  }
};

struct Window {
  int32_t left, right, first, last;
  double lo;  // cumulative weight of everything below the window
};

struct Stack {
  Window w[kMaxWindows];
  int32_t size = 0;
  void push(const Window& v) { w[size++] = v; }  // at most k <= 32 windows hold ranks at once
};

// ---- extreme-value phase ---------------------------------------------------

struct Extreme {
  double value = 0.0;
  double second = kInf;  // minimum only: smallest value above it in the window
  bool haveSecond = false;
  int32_t count = 0;
  int32_t pos[kMaxWindows];  // the first 32 positions, ascending
};

void scanWindow(const Data& d, int32_t left, int32_t right, bool wantMin, bool wantMax, Extreme& mn, Extreme& mx) {
  // Starting from the infinities lets infinite values be set aside as well.
  mn.value = kInf;
  mx.value = -kInf;
  for (int32_t i = left; i <= right; ++i) {
    const double v = d.x[i];
    if (wantMin) {
      if (v < mn.value) {
        if (mn.count > 0) {
          mn.second = mn.value;
          mn.haveSecond = true;
        }
        mn.value = v;
        mn.count = 1;
        mn.pos[0] = i;
      } else if (v == mn.value) {
        if (mn.count < kMaxWindows) mn.pos[mn.count] = i;
        ++mn.count;
      } else if (v < mn.second || !mn.haveSecond) {
        mn.second = v;
        mn.haveSecond = true;
      }
    }
    if (wantMax) {
      if (v > mx.value) {
        mx.value = v;
        mx.count = 1;
        mx.pos[0] = i;
      } else if (v == mx.value) {
        if (mx.count < kMaxWindows) mx.pos[mx.count] = i;
        ++mx.count;
      }
    }
  }
}

// Moves the values equal to v to the low end (step +1, from `end`) or the high
// end (step -1) of the window: first the `recorded` known positions (ordered
// away from that end), then, when `sweep`, every further one found by a pass
// over the rest up to `other`. Adds their weight; returns their number.
int32_t setAside(const Data& d, double v, const int32_t* pos, int32_t recorded, bool sweep, int32_t end,
                 int32_t step, int32_t other, double& weight) {
  int32_t dest = end;
  for (int32_t i = 0; i < recorded; ++i, dest += step) {
    d.swap(dest, pos[i]);
    weight += d.weight(dest);
  }
  if (sweep) {
    for (int32_t i = dest; step > 0 ? i <= other : i >= other; i += step) {
      if (d.x[i] == v) {
        d.swap(dest, i);
        weight += d.weight(dest);
        dest += step;
      }
    }
  }
  return (dest - end) * step;
}

inline int32_t recordedOf(const Extreme& e) { return e.count < kMaxWindows ? e.count : kMaxWindows; }

// Where the recorded maxima stand after the minima went to [left, left+cmin):
// a maximum in a place a minimum took went where that minimum came from.
// Returns false when the positions are not all known (more than 32 minima).
bool followMaxima(const Extreme& mn, const Extreme& mx, int32_t left, int32_t* pos) {
  if (mn.count > kMaxWindows) return false;
  const int32_t recorded = recordedOf(mx);
  for (int32_t i = 0; i < recorded; ++i) {
    int32_t q = mx.pos[i];
    while (q >= left && q < left + mn.count) q = mn.pos[q - left];
    pos[i] = q;
  }
  // Descending, so that each exchange from the right end finds its value in place.
  for (int32_t i = 1; i < recorded; ++i)
    for (int32_t j = i; j > 0 && pos[j - 1] < pos[j]; --j) std::swap(pos[j - 1], pos[j]);
  return true;
}

// Runs the extreme-value phase; returns true when every rank was resolved,
// else leaves the remaining window on the stack.
bool extremePhase(const Data& d, const Ranks& rk, int32_t n, int32_t k, const double* ranks, Stack& stack) {
  int32_t left = 0, right = n - 1, a = 0, b = k - 1;
  double lo = 0.0, hi = 0.0;
  double above = 0.0;  // value of the block last set aside at the top
  double lastMin = 0.0;
  for (;;) {
    const bool lowFlag = ranks[a] <= lo;
    const bool highFlag = ranks[b] >= (n - 1) - hi;
    if (!lowFlag && !highFlag) {
      stack.push(Window{left, right, a, b, lo});
      return false;
    }
    if (left > right) {
      // Every value is set aside and a target still falls between the blocks
      // (weight sums off by rounding): it belongs to the next value up.
      const double v = hi > 0.0 ? above : lastMin;
      for (; a <= b; ++a) rk.set(a, v, v);
      return true;
    }
    Extreme mn, mx;
    scanWindow(d, left, right, lowFlag, highFlag, mn, mx);
    const bool both = lowFlag && highFlag && mn.value != mx.value;
    const bool takeMax = highFlag && (!lowFlag || both);
    int32_t maxPos[kMaxWindows];
    bool maxKnown = true;
    if (both) {
      maxKnown = followMaxima(mn, mx, left, maxPos);
    } else if (takeMax) {
      const int32_t recorded = recordedOf(mx);
      for (int32_t i = 0; i < recorded; ++i) maxPos[i] = mx.pos[recorded - 1 - i];
    }
    const double hi0 = hi;
    if (lowFlag) {
      left += setAside(d, mn.value, mn.pos, recordedOf(mn), mn.count > kMaxWindows, left, +1, right, lo);
      lastMin = mn.value;
      // Nothing above the minimum in the window: the value that follows is the
      // block above the window, or the minimum itself at the top of the array.
      if (!mn.haveSecond) mn.second = hi0 > 0.0 ? above : mn.value;
    }
    if (takeMax) {
      const int32_t recorded = maxKnown ? recordedOf(mx) : 0;
      const bool sweep = !maxKnown || mx.count > kMaxWindows;
      right -= setAside(d, mx.value, maxPos, recorded, sweep, right, -1, left, hi);
    }
    if (lowFlag) {
      while (a <= b && rk.t(a) <= lo) {
        rk.set(a, mn.value, rk.t(a) == lo ? mn.second : mn.value);
        ++a;
      }
    }
    if (takeMax) {
      while (a <= b && rk.t(b) > n - hi) {
        rk.set(b, mx.value, rk.t(b) == n - hi0 && hi0 > 0.0 ? above : mx.value);
        --b;
      }
      above = mx.value;
    }
    if (a > b) return true;
  }
}

// ---- main phase ----------------------------------------------------------

double med3(double a, double b, double c) {
  if (b > a) return c > b ? b : (c > a ? c : a);
  return b > c ? b : (c < a ? c : a);
}

double choosePivot(const double* x, int32_t left, int32_t right) {
  const int32_t m = right - left + 1;
  const int32_t mid = left + m / 2;
  if (m <= 40) return med3(x[left], x[mid], x[right]);
  const int32_t d8 = m / 8, d4 = m / 4;
  const double m1 = med3(x[left], x[left + d8], x[left + d4]);
  const double m2 = med3(x[mid - d8], x[mid], x[mid + d8]);
  const double m3 = med3(x[right - d4], x[right - d8], x[right]);
  return med3(m1, m2, m3);
}

void insertionSort(const Data& d, int32_t left, int32_t right) {
  for (int32_t i = left + 1; i <= right; ++i)
    for (int32_t j = i; j > left && d.x[j - 1] > d.x[j]; --j) d.swap(j - 1, j);
}

void resolveSmall(const Data& d, const Ranks& rk, const Window& win) {
  insertionSort(d, win.left, win.right);
  const int32_t m = win.right - win.left + 1;
  if (!d.w) {
    for (int32_t r = win.first; r <= win.last; ++r) {
      const double off = rk.t(r) - win.lo;
      int32_t c = static_cast<int32_t>(std::ceil(off));
      c = c < 1 ? 1 : c > m ? m : c;
      const double v = d.x[win.left + c - 1];
      const bool whole = off == std::floor(off) && c < m;
      rk.set(r, v, whole ? d.x[win.left + c] : v);
    }
    return;
  }
  // off: what remains of the current rank's target past the values walked.
  int32_t r = win.first;
  double passed = 0.0;
  double off = rk.t(r) - win.lo;
  for (int32_t p = win.left; p <= win.right && r <= win.last; ++p) {
    const double u = d.weight(p);
    while (r <= win.last && u > off) {
      rk.set(r, d.x[p], d.x[p]);
      if (++r <= win.last) off = rk.t(r) - (win.lo + passed);
    }
    while (r <= win.last && off >= u && off <= u * kTargetSlack) {
      rk.set(r, d.x[p], p < win.right ? d.x[p + 1] : d.x[p]);
      if (++r <= win.last) off = rk.t(r) - (win.lo + passed);
    }
    off -= u;
    passed += u;
  }
  // Targets beyond the window's weight by more than rounding: its largest value.
  for (; r <= win.last; ++r) rk.set(r, d.x[win.right], d.x[win.right]);
}

struct Partition {
  int32_t lessFirst, lessLast, greaterFirst, greaterLast;
  double wLess, wEq;
};

// Three-way partition: values equal to the pivot gather at both ends, the
// values below it and above it lie between.
Partition partition3(const Data& d, int32_t left, int32_t right, double pivot) {
  int32_t a = left, b = left, c = right, e = right;
  double wLess = 0.0, wEq = 0.0;
  for (;;) {
    while (b <= c && d.x[b] <= pivot) {
      if (d.x[b] == pivot) {
        wEq += d.weight(b);
        d.swap(a++, b);
      } else {
        wLess += d.weight(b);
      }
      ++b;
    }
    while (c >= b && d.x[c] >= pivot) {
      if (d.x[c] == pivot) {
        wEq += d.weight(c);
        d.swap(c, e--);
      }
      --c;
    }
    if (b > c) break;
    d.swap(b, c);
    wLess += d.weight(b);
    ++b;
    --c;
  }
  return Partition{a, b - 1, b, e, wLess, wEq};
}

double largest(const double* x, int32_t first, int32_t last) {
  double v = x[first];
  for (int32_t i = first + 1; i <= last; ++i)
    if (x[i] > v) v = x[i];
  return v;
}
double smallest(const double* x, int32_t first, int32_t last) {
  double v = x[first];
  for (int32_t i = first + 1; i <= last; ++i)
    if (x[i] < v) v = x[i];
  return v;
}

void splitWindow(const Data& d, const Ranks& rk, const Window& win, Stack& stack) {
  const double pivot = choosePivot(d.x, win.left, win.right);
  const Partition p = partition3(d, win.left, win.right, pivot);
  const bool haveLess = p.lessFirst <= p.lessLast;
  const bool haveGreater = p.greaterFirst <= p.greaterLast;
  if (!haveLess && !haveGreater) {
    for (int32_t r = win.first; r <= win.last; ++r) rk.set(r, pivot, pivot);
    return;
  }

  const double cLess = win.lo + p.wLess;
  int32_t r = win.first;
  while (r <= win.last && rk.t(r) <= cLess) ++r;
  int32_t lessEnd = r - 1;  // ranks win.first .. lessEnd belong to the less block
  if (lessEnd >= win.first) {
    const double top = haveLess ? largest(d.x, p.lessFirst, p.lessLast) : pivot;
    while (lessEnd >= win.first && rk.t(lessEnd) == cLess) rk.set(lessEnd--, top, pivot);
    if (lessEnd >= win.first) {
      if (!haveLess || p.lessFirst == p.lessLast) {
        for (int32_t i = win.first; i <= lessEnd; ++i) rk.set(i, top, top);
      } else {
        stack.push(Window{p.lessFirst, p.lessLast, win.first, lessEnd, win.lo});
      }
    }
  }

  const double cEq = cLess + p.wEq;
  const double reach = d.w ? cEq * kTargetSlack : cEq;
  const double afterPivot = haveGreater ? smallest(d.x, p.greaterFirst, p.greaterLast) : pivot;
  if (!rk.next) {
    for (; r <= win.last && rk.t(r) <= reach; ++r) rk.set(r, pivot, pivot);
  } else {
    for (; r <= win.last && rk.t(r) < cEq; ++r) rk.set(r, pivot, pivot);
    for (; r <= win.last && rk.t(r) <= reach; ++r) rk.set(r, pivot, afterPivot);
  }

  if (r > win.last) return;
  if (!haveGreater || p.greaterFirst == p.greaterLast) {
    for (; r <= win.last; ++r) rk.set(r, afterPivot, afterPivot);
  } else {
    stack.push(Window{p.greaterFirst, p.greaterLast, r, win.last, cEq});
  }
}

void mainPhase(const Data& d, const Ranks& rk, Stack& stack) {
  while (stack.size > 0) {
    const Window win = stack.w[--stack.size];
    const int32_t m = win.right - win.left + 1;
    if (m == 1) {
      for (int32_t r = win.first; r <= win.last; ++r) rk.set(r, d.x[win.left], d.x[win.left]);
    } else if (m <= 10) {
      resolveSmall(d, rk, win);
    } else {
      splitWindow(d, rk, win, stack);
    }
  }
}

bool badArguments(int32_t n, const double* x, const double* w, int32_t k, const double* ranks) {
  if (n < 1 || k < 1 || k > kMaxWindows) return true;
  if (ranks[0] < -1.0) return true;
  for (int32_t i = 1; i < k; ++i)
    if (ranks[i - 1] > ranks[i]) return true;
  if (!w && ranks[k - 1] > n - 1) return true;
  for (int32_t i = 0; i < n; ++i) {
    if (std::isnan(x[i])) return true;
    if (w && !std::isfinite(w[i])) return true;
  }
  return false;
}

}  // namespace

int32_t zquantsel(int32_t n, double* x, double* w, int32_t k, const double* ranks, double* out, double* next,
                  void* recs, int32_t recsize, void* tmp) {
  if (badArguments(n, x, w, k, ranks)) return -1;
  for (int32_t i = 0; i < k; ++i) out[i] = ranks[i] + 1.0;
  Data d{x, w, static_cast<unsigned char*>(recs), recsize, static_cast<unsigned char*>(tmp), 1.0};
  if (w) {
    double total = 0.0;
    for (int32_t i = 0; i < n; ++i) total += w[i];
    if (total <= 1e-12) return -2;
    d.scale = n / total;
  }
  const Ranks rk{out, next};
  Stack stack;
  if (ranks[0] > 0.0 && ranks[k - 1] < n - 1) {
    stack.push(Window{0, n - 1, 0, k - 1, 0.0});
  } else if (extremePhase(d, rk, n, k, ranks, stack)) {
    return 0;
  }
  mainPhase(d, rk, stack);
  return 0;
}
