// The subset search of the LTS fit: starting fits through p observations (all
// p-subsets when there are few, random ones otherwise, within disjoint random
// subgroups for large groups), each refined by concentration steps and listed
// among the ten best; the listed candidates are refined on the union of the
// subgroups, then on all observations.
#include <cmath>

#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "lts/lts_fit.h"
#include "lts/lts_search.h"
#include "lts/toolkit.h"
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/svd.h"

namespace {

constexpr int32_t kDefaultNrep = 500;
constexpr int32_t kSingularLimit = 4000;
constexpr double kTinyX = 1e-10;
constexpr double kRankTol = kRoundoff1000;
constexpr int32_t kMergedCsteps = 5;

// Up to these n every p-subset is visited, by min(p, 50).
int32_t allSubsetLimit(int32_t p) {
  static const int32_t kLimit[] = {0, 500, 50, 22, 17, 15, 14};
  const int32_t pp = p < 50 ? p : 50;
  return pp < 7 ? kLimit[pp] : 0;
}

int32_t finalCstepLimit(int32_t n, int32_t p) {
  const int64_t np = static_cast<int64_t>(n) * p;
  if (np <= 100000) return 100;
  if (np <= 1000000) return static_cast<int32_t>(15 - np / 100000);
  return 5;
}

struct Stage {
  const double* X;
  int32_t nw, hw;
  int32_t limit;
  bool final;
  bool subgroupFirst;  // the first stage within a subgroup
  bool local;          // the local form of the intercept adjustment may be used
};

// Residuals of b on the stage's rows, the intercept adjustment, and the hw
// smallest absolute residuals brought to the front.
void prepare(ProcCtx* ctx, LtsWork* w, const Stage& st, double* b) {
  zltsresid(w, st.X, st.nw, b, w->resid);
  zltsiadjust(ctx, w, b, w->resid, st.nw, st.hw, st.local);
  for (int32_t i = 0; i < st.nw; ++i) w->absResid[i] = std::fabs(w->resid[i]);
  zselect(st.hw, st.nw, w->absResid, w->order);
}

void gather(const LtsWork* w, const double* X, const int32_t* rows, int32_t count) {
  const int32_t q = w->p + 1;
  for (int32_t i = 0; i < count; ++i)
    zdcopy(q, X + static_cast<int64_t>(rows[i]) * q, 1, w->subset + static_cast<int64_t>(i) * q, 1);
}

// The objectives of the two C-steps before the current one; they belong to
// the candidate index and survive a redraw for it.
struct Recent {
  double before = 0, last = 0;
};

// The C-steps of one candidate from the prepared b. False when a refit was
// singular; else *q is its last objective (the largest double when no C-step
// ran).
bool csteps(ProcCtx* ctx, LtsWork* w, const Stage& st, double* b, Recent* rec, double* q) {
  LtsBlock* o = w->block;
  const int32_t p = w->p, hw = st.hw;
  double objective = kLargest;
  int32_t k = 0;
  while (k < st.limit) {
    for (int32_t i = 0; i < hw; ++i) w->front[i] = w->order[i];
    // Rows in observation order fix the summing order of the refit.
    zshelli(1, hw, w->front);
    gather(w, st.X, w->front, hw);
    if (zsubsetls(o, w->subset, hw, p, &ctx->xprodTeam) != 0) {
      o->lastCsteps = k;
      return false;
    }
    zdcopy(p, o->coef, 1, b, 1);
    prepare(ctx, w, st, b);
    objective = 0;
    for (int32_t i = 0; i < hw; ++i) objective += w->absResid[i] * w->absResid[i];
    if (k >= 1 && objective == rec->before) break;
    rec->before = rec->last;
    rec->last = objective;
    if (st.final && objective < w->bestObj) {
      w->bestObj = objective;
      zdcopy(p, b, 1, o->bestCoef, 1);
      for (int32_t i = 0; i < hw; ++i) o->bestSubset[i] = w->order[i];
    }
    ++k;
  }
  o->lastCsteps = k;
  *q = objective;
  return true;
}

// Into the sorted list of ten: ahead of the first slot that is not below q,
// unless every equal-objective slot from there holds the same coefficients.
void list(const LtsWork* w, LtsCandidates* l, double q, const double* b) {
  const int32_t p = w->p;
  int32_t s = 0;
  while (s < kListSlots && l->obj[s] < q) ++s;
  if (s == kListSlots) return;
  if (l->obj[s] == q) {
    bool differs = false;
    for (int32_t t = s; t < kListSlots && l->obj[t] == q && !differs; ++t) {
      const double* c = l->coef + static_cast<int64_t>(t) * p;
      for (int32_t j = 0; j < p; ++j) differs = differs || !(c[j] == b[j]);
    }
    if (!differs) return;
  }
  for (int32_t t = kListSlots - 1; t > s; --t) {
    l->obj[t] = l->obj[t - 1];
    zdcopy(p, l->coef + static_cast<int64_t>(t - 1) * p, 1, l->coef + static_cast<int64_t>(t) * p, 1);
  }
  l->obj[s] = q;
  zdcopy(p, b, 1, l->coef + static_cast<int64_t>(s) * p, 1);
}

// More than 4000 singular fits and a share of the subsets drawn above
// FAILRATIO= (p = 1) or at or above it (p >= 2).
bool tooMany(ProcCtx* ctx, const LtsBlock* o, int32_t count, int32_t p) {
  if (count <= kSingularLimit) return false;
  const double share = static_cast<double>(count) / static_cast<double>(o->subsetsDrawn);
  return p == 1 ? share > ctx->failRatio : share >= ctx->failRatio;
}

// A starting fit through the p rows of w->combo of X into b. False when
// singular; with p = 1, b then keeps what it held.
bool startingFit(ProcCtx* ctx, LtsWork* w, const double* X, double* b) {
  LtsBlock* o = w->block;
  const int32_t p = w->p;
  gather(w, X, w->combo, p);
  if (p == 1) {
    const double x = w->subset[0], y = w->subset[1];
    if (!(std::fabs(x) > kTinyX)) return false;
    b[0] = y / x;
    return true;
  }
  if (zsubsetls(o, w->subset, p, p, &ctx->xprodTeam) != 0) return false;
  zdcopy(p, o->coef, 1, b, 1);
  return true;
}

enum class Outcome { kListed, kDropped, kFailed };

// One candidate index of the first stage: its draws (again for the same index
// after a singular fit, from index 2 on), its C-steps and its listing.
Outcome firstCandidate(ProcCtx* ctx, LtsWork* w, const Stage& st, int32_t c, bool random, uint32_t* seed,
                       LtsCandidates* l) {
  LtsBlock* o = w->block;
  const int32_t p = w->p;
  double* b = w->b;
  Recent rec;
  for (;;) {
    if (random) {
      zranidx(p, st.nw, seed, w->combo);
    } else {
      int32_t newlast, oldlast;
      znextcomb(p, st.nw, w->combo, &newlast, &oldlast);
    }
    ++o->subsetsDrawn;
    if (!startingFit(ctx, w, st.X, b)) {
      ++o->singularSubsets;
      if (tooMany(ctx, o, o->singularSubsets, p)) return Outcome::kFailed;
      if (p >= 2) {
        if (random && c > 1) continue;
        return Outcome::kDropped;
      }
      // p = 1 goes on with the b it kept.
    }
    prepare(ctx, w, st, b);
    double q = kLargest;
    if (csteps(ctx, w, st, b, &rec, &q)) {
      list(w, l, q, b);
      return Outcome::kListed;
    }
    if (!(st.subgroupFirst && random && c > 1)) return Outcome::kDropped;
    // Counted apart: a group whose every refit is singular would redraw for ever.
    ++w->singularRefits;
    if (tooMany(ctx, o, w->singularRefits, p)) return Outcome::kFailed;
  }
}

// The listed candidates of l, up to count and to the first empty slot,
// refined on the stage's rows (into `into` unless the stage is final).
void refine(ProcCtx* ctx, LtsWork* w, const Stage& st, const LtsCandidates* l, int32_t count, LtsCandidates* into) {
  LtsBlock* o = w->block;
  const int32_t p = w->p;
  double* b = w->b;
  for (int32_t j = 0; j < count && j < kListSlots; ++j) {
    const double* slot = l->coef + static_cast<int64_t>(j) * p;
    if (zismiss(slot[0])) {
      if (st.final) o->lastCsteps = j;
      return;
    }
    zdcopy(p, slot, 1, b, 1);
    prepare(ctx, w, st, b);
    Recent rec;
    double q = kLargest;
    if (csteps(ctx, w, st, b, &rec, &q) && into) list(w, into, q, b);
  }
}

LtsCandidates newList(ProcCtx* ctx, LtsWork* w) {
  LtsCandidates l{static_cast<double*>(zltsalloc(ctx, w, kListSlots, sizeof(double))),
            static_cast<double*>(zltsalloc(ctx, w, static_cast<int64_t>(kListSlots) * w->p, sizeof(double)))};
  const double missing = zmissing();
  for (int32_t i = 0; i < kListSlots * w->p; ++i) l.coef[i] = missing;
  for (int32_t s = 0; s < kListSlots; ++s) l.obj[s] = kLargest;
  return l;
}

// The rows of group g's members (all drawn members when g < 0), in
// increasing observation order, into the stage rows.
int32_t groupRows(const LtsWork* w, const LtsSubgroups& sg, int32_t g) {
  const int32_t q = w->p + 1;
  int32_t count = 0;
  for (int32_t t = 0; t < sg.total; ++t) {
    if (g >= 0 && sg.members[sg.total + t] != g) continue;
    zdcopy(q, w->X + static_cast<int64_t>(sg.members[t]) * q, 1, w->stageRows + static_cast<int64_t>(count) * q, 1);
    ++count;
  }
  return count;
}

// Whether some group's design columns are rank deficient: a group of fewer
// rows than columns always is (its p-th singular value is 0).
bool rankDeficient(ProcCtx* ctx, LtsWork* w, const LtsSubgroups& sg) {
  const int32_t p = w->p;
  auto* V = static_cast<double*>(zltsalloc(ctx, w, static_cast<int64_t>(p) * p, sizeof(double)));
  auto* s = static_cast<double*>(zltsalloc(ctx, w, p, sizeof(double)));
  auto* e = static_cast<double*>(zltsalloc(ctx, w, p, sizeof(double)));
  double* A = w->subset;
  for (int32_t g = 0; g < sg.k; ++g) {
    const int32_t rows = groupRows(w, sg, g);
    if (rows < p) return true;
    for (int32_t i = 0; i < rows; ++i)
      zdcopy(p, w->stageRows + static_cast<int64_t>(i) * (p + 1), 1, A + static_cast<int64_t>(i) * p, 1);
    if (zsvd(rows, p, A, V, s, e) == 0 && s[p - 1] < kRankTol) return true;
  }
  return false;
}


}  // namespace

int32_t zltssubgroupcount(int32_t n, int32_t nsubgroups, int32_t size) {
  const auto fit = static_cast<int32_t>(static_cast<double>(n) / static_cast<double>(size));
  const int32_t k = nsubgroups < fit ? nsubgroups : fit;
  return k > 0 ? k : 0;
}

void zltssubgroupsizes(LtsSubgroups* sg, int32_t n, int32_t h, int32_t p, int32_t size, int32_t nrep) {
  const int32_t S = size;
  int32_t rule[4] = {0, 0, 0, 0};
  int32_t ruled = 0;  // 0: every group S
  if (n < 3 * S) {
    rule[0] = n / 2;
    rule[1] = n - n / 2;
    ruled = 2;
  } else if (n < 4 * S) {
    const int32_t q = n / 3;
    const bool even = n % 3 == 0;
    rule[0] = q;
    rule[1] = even ? q : q + 1;
    rule[2] = even ? q : n - 2 * q - 1;
    ruled = 3;
  } else if (n < 5 * S) {
    const int32_t q = n / 4;
    const int32_t t = (n - 2 * q - 1) / 2;
    const bool even = n % 4 == 0;
    rule[0] = q;
    rule[1] = even ? q : q + 1;
    rule[2] = even ? q : t;
    rule[3] = even ? q : n - 2 * q - 1 - t;
    ruled = 4;
  }
  sg->nrep = nrep;
  sg->total = 0;
  const int32_t m = nrep < sg->k || sg->k == 0 ? 1 : nrep / sg->k;
  for (int32_t g = 0; g < sg->k; ++g) {
    sg->sizes[g] = g < ruled ? rule[g] : S;
    const int32_t c = zbinomcap(p, sg->sizes[g]);
    sg->counts[g] = c < m ? c : m;
    sg->total += sg->sizes[g];
  }
  // h/n first, then the product, truncated.
  const double share = static_cast<double>(h) / static_cast<double>(n);
  sg->hg = sg->k > 0 ? static_cast<int32_t>(static_cast<double>(sg->sizes[0]) * share) : 0;
  sg->hMerged = static_cast<int32_t>(static_cast<double>(sg->total) * share);
}

int32_t zltssearch(ProcCtx* ctx, LtsWork* w) {
  LtsBlock* o = w->block;
  const int32_t n = w->n, p = w->p, h = w->h;
  const bool subgroups = n >= 2 * o->subgroupSize;
  const int32_t nrep = o->nrep > 0 ? o->nrep : kDefaultNrep;

  // The search draws from its own copy of the run's seed, which both the
  // subgroup draw and the subset draws start from.
  auto seed = static_cast<uint32_t>(ctx->seed);
  o->subsetsDrawn = o->singularSubsets = 0;
  w->singularRefits = 0;
  double* b = w->b;
  for (int32_t j = 0; j < p; ++j) b[j] = 0;
  LtsCandidates single = newList(ctx, w);
  w->listObj = single.obj;
  w->listCoef = single.coef;

  LtsSubgroups sg{};
  bool random = true;
  int32_t firstCount = 0;
  if (subgroups) {
    sg.k = zltssubgroupcount(n, o->nsubgroups, o->subgroupSize);
    sg.sizes = static_cast<int32_t*>(zltsalloc(ctx, w, sg.k + 1, sizeof(int32_t)));
    sg.counts = static_cast<int32_t*>(zltsalloc(ctx, w, sg.k + 1, sizeof(int32_t)));
    zltssubgroupsizes(&sg, n, h, p, o->subgroupSize, nrep);
    // Room for what is drawn, whatever NSUBGROUPS x SUBGROUPSIZE says.
    sg.members = static_cast<int32_t*>(zltsalloc(ctx, w, 2 * static_cast<int64_t>(sg.total) + 1, sizeof(int32_t)));
    zsubgroups(n, sg.k, sg.sizes, &seed, sg.members, sg.total);
    seed = static_cast<uint32_t>(ctx->seed);
  } else if (n <= allSubsetLimit(p)) {
    firstCount = zbinomcap(p, n);
    random = false;
  } else if (o->nrep > 0) {
    firstCount = o->nrep;
  } else {
    firstCount = zbinomcap(p, n);
    random = firstCount > kDefaultNrep;
    if (random) firstCount = kDefaultNrep;
  }
  o->randomSubsets = random ? 1 : 0;
  const int32_t finalLimit = finalCstepLimit(n, p);
  zltssetup(ctx, w, subgroups ? &sg : nullptr, firstCount, finalLimit);

  if (subgroups && sg.k >= 2 && ctx->oncePerRun) {
    ctx->oncePerRun = 0;
    if (rankDeficient(ctx, w, sg)) return kLtsSearchDependent;
  }

  if (!subgroups) {
    const Stage first{w->X, n, h, o->cstep, false, false, false};
    if (!random) {
      for (int32_t i = 0; i < p - 1; ++i) w->combo[i] = i;
      w->combo[p - 1] = p - 2;
    }
    for (int32_t c = 0; c < firstCount; ++c)
      if (firstCandidate(ctx, w, first, c, random, &seed, &single) == Outcome::kFailed) return kLtsSearchSingular;
    zltsbest(ctx, w, nullptr, &single, 0);
  } else {
    LtsCandidates* lists = static_cast<LtsCandidates*>(zltsalloc(ctx, w, sg.k > 0 ? sg.k : 1, sizeof(LtsCandidates)));
    for (int32_t g = 0; g < sg.k; ++g) {
      lists[g] = newList(ctx, w);
      const int32_t rows = groupRows(w, sg, g);
      const Stage first{w->stageRows, rows, sg.hg, o->cstep, false, true, false};
      for (int32_t c = 0; c < sg.counts[g]; ++c)
        if (firstCandidate(ctx, w, first, c, true, &seed, &lists[g]) == Outcome::kFailed) return kLtsSearchSingular;
    }
    zltsbest(ctx, w, lists, nullptr, sg.k);
    const int32_t rows = groupRows(w, sg, -1);
    const Stage merged{w->stageRows, rows, sg.hMerged, kMergedCsteps, false, false, true};
    for (int32_t g = 0; g < sg.k; ++g) {
      const int32_t count = sg.counts[g] < kListSlots ? sg.counts[g] : o->nbest;
      refine(ctx, w, merged, &lists[g], count, &single);
    }
    zltsbest(ctx, w, nullptr, &single, 1);
  }

  const Stage last{w->X, n, h, finalLimit, true, false, subgroups};
  w->bestObj = kLargest;
  refine(ctx, w, last, &single, n > 10000 ? 2 : o->nbest, nullptr);
  // Some starting fit was regular but no refit of the final stage was: the
  // search found nothing to report.
  if (w->bestObj == kLargest && o->singularSubsets < o->subsetsDrawn) return kLtsSearchSingular;
  zltsbesthalf(ctx, w);
  return 0;
}
