// The MCD subset search: subsets of p + 1 observations (all, or 500 at
// random, or drawn within subgroups of 300 for n >= 600), two concentration
// steps each into lists of the ten best, a merge stage over the subgroups,
// and a final concentration on all observations. Singular candidates rank
// first, by their number of dropped eigenvalues.
#include "mcd/search.h"

#include <cmath>
#include <cstring>

#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "lts/toolkit.h"
#include "mcd/kernels.h"
#include "mcd/mcd_run.h"
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/packed_size.h"

namespace {

constexpr int32_t kSmallN = 600;
constexpr int32_t kRandomSubsets = 500;
constexpr int32_t kGroupSize = 300;
constexpr int32_t kMergedMax = 1500;
constexpr int32_t kFirstSteps = 2;
constexpr int32_t kMergeSteps = 5;


// Subsets of k observations are all enumerated up to this many observations.
int32_t enumerationLimit(int32_t k) {
  static const int32_t kLimit[] = {0, 500, 50, 22, 17, 15, 14};
  return k >= 1 && k <= 6 ? kLimit[k] : 0;
}

int32_t finalSteps(int64_t np) {
  if (np <= 100000) return 10;
  if (np <= 500000) return static_cast<int32_t>(6 - np / 100000);
  if (np <= 1000000) return static_cast<int32_t>(11 - np / 100000);
  return 1;
}

struct Search {
  McdRun* run;
  McdBlock* b;
  int32_t n, p;
  const double* X;  // the rows searched
  int32_t m;        // their number
  int32_t hh;       // the stage's coverage
  double* dist;     // m distances
  int32_t* idx;     // m
  int32_t* chosen;  // hh indices of the current selection
  double* t;        // centre of the current step
  double* S;        // its scatter
  double* A;        // inverse work
  double det, dropped;
  bool singular;
  // final stage
  McdRaw best;
  bool haveBest, subgroups, firstStep;
};

const double* rowOf(const Search& s, int32_t i) { return s.X + static_cast<int64_t>(i) * s.p; }

void fromRows(Search& s, const int32_t* rows, int32_t count) {
  const int32_t p = s.p;
  zdset(0.0, s.t, p);
  zdset(0.0, s.S, static_cast<int32_t>(zpacksize(p)));
  for (int32_t i = 0; i < count; ++i) zsscpupd(p, rowOf(s, rows[i]), s.t, s.S);
  zsscpcov(s.S, s.t, s.run->sd, count, p);
}

// Distances of the m rows under (t, S) and the hh closest into chosen:
// Mahalanobis when S inverts, else orthogonal first, then in-subspace.
int32_t select(Search& s) {
  const int32_t p = s.p;
  McdBlock* b = s.b;
  zdcopy(static_cast<int32_t>(zpacksize(p)), s.S, 1, s.A, 1);
  s.singular = zsyminvdet(b, s.A, &s.det) < 0;
  if (!s.singular) {
    s.dropped = 0.0;
    for (int32_t i = 0; i < s.m; ++i) s.dist[i] = zmahalpk(p, rowOf(s, i), s.t, s.A);
    zselect(s.hh - 1, s.m, s.dist, s.idx);
  } else {
    if (zmcddet(b, s.S, &s.det, &s.dropped) != 0) return -3;
    zdcopy(p, s.t, 1, b->center, 1);
    zmcdeigdist(b, s.m, s.X);
    double key = 0.0;
    zselect2(s.hh - 1, s.m, b->mcdDistances + b->n, b->orthD2, s.idx, &key);
  }
  std::memcpy(s.chosen, s.idx, sizeof(int32_t) * static_cast<size_t>(s.hh));
  return 0;
}

// The median distance of the step just selected (all n observations).
double median(Search& s) {
  const int32_t n = s.m;
  McdBlock* b = s.b;
  if (!s.singular) return zselect(n / 2 - 1, n, s.dist, s.idx);
  double* inside = b->mcdDistances + b->n;
  int32_t z = 0;
  for (int32_t i = 0; i < n; ++i)
    if (b->orthD2[i] == 0.0) ++z;
  if (z < 2) return 0.0;  // no median in the subspace: the reweighting fails
  double key = 0.0;
  return zselect2(z / 2 - 1, n, inside, b->orthD2, s.idx, &key);
}

void keepBest(Search& s) {
  const int32_t p = s.p;
  McdBlock* b = s.b;
  const bool take = (s.firstStep && !s.subgroups) || (s.det < b->determinant && s.dropped == b->droppedCount) ||
                    s.dropped > b->droppedCount;
  s.firstStep = false;
  if (!take) return;
  b->determinant = s.det;
  b->droppedCount = s.dropped;
  zdcopy(p, s.t, 1, s.best.t, 1);
  zdcopy(static_cast<int32_t>(zpacksize(p)), s.S, 1, s.best.S, 1);
  s.best.med = median(s);
  s.haveBest = true;
}

// Concentration steps from the current selection; the final stage keeps
// the best step, the others leave the last step in (t, S, det, dropped).
int32_t concentrate(Search& s, int32_t steps, bool final) {
  double olderDet = 0.0, olderDropped = 0.0, newerDet = 0.0, newerDropped = 0.0;
  for (int32_t k = 1; k <= steps; ++k) {
    zshelli(1, s.hh, s.chosen);
    fromRows(s, s.chosen, s.hh);
    if (select(s) != 0) return -3;
    const bool stop = k >= 2 && s.det == olderDet && (!s.singular || s.dropped == olderDropped);
    if (stop) break;
    if (final) keepBest(s);
    olderDet = newerDet;
    olderDropped = newerDropped;
    newerDet = s.det;
    newerDropped = s.dropped;
  }
  return 0;
}

McdCandidate current(const Search& s) { return McdCandidate{s.t, s.S, s.det, s.dropped}; }

int32_t fromSubset(Search& s, const int32_t* subset, McdBestList* list) {
  fromRows(s, subset, s.p + 1);
  if (select(s) != 0 || concentrate(s, kFirstSteps, false) != 0) return -3;
  zmcdinsert(list, s.p, current(s));
  return 0;
}

// Evaluates a stored candidate (skipping an empty slot).
int32_t fromSlot(Search& s, const McdCandidate& c, int32_t steps, McdBestList* list) {
  if (zismiss(c.t[0])) return 0;
  const int32_t p = s.p;
  zdcopy(p, c.t, 1, s.t, 1);
  zdcopy(static_cast<int32_t>(zpacksize(p)), c.S, 1, s.S, 1);
  if (select(s) != 0 || concentrate(s, steps, list == nullptr) != 0) return -3;
  if (list) zmcdinsert(list, s.p, current(s));
  return 0;
}

void clearList(McdBestList* list, int32_t p) {
  for (McdCandidate& c : list->slot) {
    zdset(zmissing(), c.t, p);
    zdset(0.0, c.S, static_cast<int32_t>(zpacksize(p)));
    c.det = kLargest;
    c.dropped = 0.0;
  }
}

McdBestList* lists(McdRun* run, int32_t count, int32_t p) {
  auto* l = static_cast<McdBestList*>(zmcdalloc(run, run->b->pool, sizeof(McdBestList) * static_cast<double>(count)));
  for (int32_t i = 0; i < count; ++i)
    for (McdCandidate& c : l[i].slot) {
      c.t = static_cast<double*>(zmcdalloc(run, run->b->pool, 8.0 * p));
      c.S = static_cast<double*>(zmcdalloc(run, run->b->pool, 8.0 * static_cast<double>(zpacksize(p))));
    }
  return l;
}

void resetBest(McdBlock* b) {
  b->determinant = kLargest;
  b->droppedCount = 0.0;
}

// Replaces each row by its sphered coordinates; -3 for a component of no
// variance.
int32_t sphere(McdRun* run) {
  McdBlock* b = run->b;
  const int32_t n = run->n, p = run->p;
  for (int32_t j = 0; j < p; ++j) {
    if (!(b->eigenvalues[j] > 0.0)) return -3;
    b->eigenvalues[j] = std::sqrt(b->eigenvalues[j]);
  }
  double* z = run->sums;
  for (int32_t i = 0; i < n; ++i) {
    double* x = b->data + static_cast<int64_t>(i) * p;
    for (int32_t j = 0; j < p; ++j) {
      const double* v = b->components + static_cast<int64_t>(j) * p;
      double s = 0.0;
      for (int32_t k = 0; k < p; ++k) s += (x[k] - b->classicalMeans[k]) * v[k];
      z[j] = s / b->eigenvalues[j];
    }
    zdcopy(p, z, 1, x, 1);
  }
  return 0;
}

void copyRows(const double* from, const int32_t* rows, int32_t count, int32_t p, double* to) {
  for (int32_t i = 0; i < count; ++i)
    zdcopy(p, from + static_cast<int64_t>(rows[i]) * p, 1, to + static_cast<int64_t>(i) * p, 1);
}

}  // namespace

McdStagePlan zmcdplan(int32_t n, int32_t p, int32_t h) {
  McdStagePlan plan{};
  const double share = static_cast<double>(h) / n;
  if (n >= kSmallN) {
    int32_t* g = plan.size;
    if (n < 900) {
      plan.groups = 2;
      g[0] = n / 2;
      g[1] = n - n / 2;
    } else if (n < 1200) {
      plan.groups = 3;
      const int32_t c = n / 3;
      if (n % 3 == 0) g[0] = g[1] = g[2] = c;
      else g[0] = c, g[1] = c + 1, g[2] = n - 2 * c - 1;
    } else if (n < 1500) {
      plan.groups = 4;
      const int32_t c = n / 4;
      if (n % 4 == 0) {
        g[0] = g[1] = g[2] = g[3] = c;
      } else {
        const int32_t rest = n - 2 * c - 1;
        g[0] = c, g[1] = c + 1, g[2] = rest / 2, g[3] = rest - rest / 2;
      }
    } else {
      plan.groups = 5;
      for (int32_t i = 0; i < 5; ++i) g[i] = kGroupSize;
    }
    const int32_t kg = static_cast<int32_t>(std::fmin(5.0, std::trunc(n / 300.0)));
    int32_t merged = 0;
    for (int32_t i = 0; i < plan.groups; ++i) {
      const int32_t c = zbinomcap(p + 1, g[i]);
      const int32_t cap = static_cast<int32_t>(std::trunc(500.0 / kg));
      plan.subsets[i] = c < cap ? c : cap;
      merged += g[i];
    }
    plan.groupH = static_cast<int32_t>(g[0] * share);
    plan.mergedH = static_cast<int32_t>(merged * share);
  }
  plan.finalCandidates = plan.groups > 0 && n > 10000 ? 1 : kMcdListSlots;
  plan.finalSteps = finalSteps(static_cast<int64_t>(n) * p);
  return plan;
}

void zmcdinsert(McdBestList* list, int32_t p, const McdCandidate& e) {
  int32_t s = 0;
  while (s < kMcdListSlots) {
    const McdCandidate& c = list->slot[s];
    if (c.dropped < e.dropped || (c.dropped == e.dropped && e.det <= c.det)) break;
    ++s;
  }
  if (s == kMcdListSlots) return;
  const int32_t q = static_cast<int32_t>(zpacksize(p));
  for (int32_t k = s; k < kMcdListSlots; ++k) {
    const McdCandidate& c = list->slot[k];
    if (c.det != e.det || c.dropped != e.dropped) continue;
    bool same = true;
    for (int32_t j = 0; j < p && same; ++j) same = !zismiss(c.t[j]) && c.t[j] == e.t[j];
    for (int32_t j = 0; j < q && same; ++j) same = !zismiss(c.S[j]) && c.S[j] == e.S[j];
    if (same) return;  // a duplicate would push a distinct candidate off
  }
  McdCandidate last = list->slot[kMcdListSlots - 1];
  for (int32_t k = kMcdListSlots - 1; k > s; --k) list->slot[k] = list->slot[k - 1];
  last.det = e.det;
  last.dropped = e.dropped;
  zdcopy(p, e.t, 1, last.t, 1);
  zdcopy(q, e.S, 1, last.S, 1);
  list->slot[s] = last;
}

int32_t zmcdsearch(McdRun* run, McdRaw* raw) {
  ProcCtx* ctx = run->ctx;
  McdBlock* b = run->b;
  const int32_t n = run->n, p = run->p, h = run->h;
  HostPool* pool = b->pool;
  if (sphere(run) != 0) return -3;
  const McdStagePlan plan = zmcdplan(n, p, h);

  Search s{};
  s.run = run;
  s.b = b;
  s.n = n;
  s.p = p;
  s.dist = static_cast<double*>(zmcdalloc(run, pool, 8.0 * n));
  s.idx = static_cast<int32_t*>(zmcdalloc(run, pool, 4.0 * n));
  s.chosen = static_cast<int32_t*>(zmcdalloc(run, pool, 4.0 * n));
  s.t = static_cast<double*>(zmcdalloc(run, pool, 8.0 * p));
  s.S = static_cast<double*>(zmcdalloc(run, pool, 8.0 * static_cast<double>(zpacksize(p))));
  s.A = static_cast<double*>(zmcdalloc(run, pool, 8.0 * static_cast<double>(zpacksize(p))));
  s.best.t = raw->t;
  s.best.S = raw->S;
  s.subgroups = plan.groups > 0;
  int32_t* subset = static_cast<int32_t*>(zmcdalloc(run, pool, 4.0 * (p + 1)));
  McdBestList* final = lists(run, 1 + plan.groups, p);
  McdBestList* group = final + 1;
  clearList(final, p);
  resetBest(b);
  const int32_t k = p + 1;
  uint32_t seed = static_cast<uint32_t>(ctx->seed);

  if (!s.subgroups) {
    s.X = b->data;
    s.m = n;
    s.hh = h;
    if (n <= enumerationLimit(k < 50 ? k : 50)) {
      b->randomSubsets = 0;
      const int32_t count = zbinomcap(k, n);
      for (int32_t j = 0; j < k - 1; ++j) subset[j] = j;
      subset[k - 1] = k - 2;
      int32_t newLast = 0, oldLast = 0;
      for (int32_t c = 0; c < count; ++c) {
        znextcomb(k, n, subset, &newLast, &oldLast);
        if (fromSubset(s, subset, final) != 0) return -3;
      }
    } else {
      b->randomSubsets = 1;
      for (int32_t c = 0; c < kRandomSubsets; ++c) {
        zranidxm(k, n, &seed, subset);
        if (fromSubset(s, subset, final) != 0) return -3;
      }
    }
  } else {
    b->randomSubsets = 1;
    b->data2 = static_cast<double*>(zmcdalloc(run, pool, 8.0 * kMergedMax * p));
    auto* drawn = static_cast<int32_t*>(zmcdalloc(run, pool, 8.0 * kMergedMax));
    auto* members = static_cast<int32_t*>(zmcdalloc(run, pool, 4.0 * kMergedMax));
    const int32_t total = zsubgroups(n, plan.groups, plan.size, &seed, drawn, kMergedMax);
    seed = static_cast<uint32_t>(ctx->seed);
    s.X = b->data2;
    s.hh = plan.groupH;
    for (int32_t g = 0; g < plan.groups; ++g) {
      int32_t count = 0;
      for (int32_t t = 0; t < total; ++t)
        if (drawn[kMergedMax + t] == g) members[count++] = drawn[t];
      copyRows(b->data, members, count, p, b->data2);
      s.m = count;
      clearList(&group[g], p);
      for (int32_t c = 0; c < plan.subsets[g]; ++c) {
        zranidxm(k, count, &seed, subset);
        if (fromSubset(s, subset, &group[g]) != 0) return -3;
      }
    }
    copyRows(b->data, drawn, total, p, b->data2);
    s.m = total;
    s.hh = plan.mergedH;
    resetBest(b);
    for (int32_t g = 0; g < plan.groups; ++g) {
      const int32_t take = plan.subsets[g] < kMcdListSlots ? plan.subsets[g] : kMcdListSlots;
      for (int32_t c = 0; c < take; ++c)
        if (fromSlot(s, group[g].slot[c], kMergeSteps, final) != 0) return -3;
    }
  }

  s.X = b->data;
  s.m = n;
  s.hh = h;
  resetBest(b);
  s.firstStep = true;
  for (int32_t c = 0; c < plan.finalCandidates; ++c)
    if (fromSlot(s, final->slot[c], plan.finalSteps, nullptr) != 0) return -3;
  if (!s.haveBest) return -3;
  raw->med = s.best.med;
  return 0;
}
