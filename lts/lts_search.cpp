// The subset search of the LTS fit: starting fits through p observations (all
// p-subsets when there are few, random ones otherwise, within disjoint random
// subgroups for large groups), each refined by concentration steps and listed
// among the ten best; the listed candidates are refined on the union of the
// subgroups, then on all observations.
#include <cmath>
#include <cstring>

#include "data/parallel/par_team.h"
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

// Residuals of b on a stage's rows in runs of this many rows on the task
// team: each row's own arithmetic, so the numbers of a serial pass.
constexpr int32_t kResidRunRows = 4096;

struct ResidRuns {
  const LtsWork* w;
  const double* X;
  const double* b;
  int32_t nw;
};

void residualRun(void* arg, int32_t t) {
  const ResidRuns* a = static_cast<const ResidRuns*>(arg);
  const int32_t begin = t * kResidRunRows, rows = a->nw - begin < kResidRunRows ? a->nw - begin : kResidRunRows;
  zltsresid(a->w, a->X + static_cast<int64_t>(begin) * (a->w->p + 1), rows, a->b, a->w->resid + begin);
}

// Residuals of b on the stage's rows, the intercept adjustment, and the hw
// smallest absolute residuals brought to the front. main: on the search's
// own thread, which may hand the residuals to the task team (a lane may not).
void prepare(ProcCtx* ctx, LtsWork* w, const LtsStage& st, double* b, bool main) {
  ParTeam* team = &ctx->taskTeam;
  if (main && team->threadCount >= 2 && zteamuse(team, static_cast<double>(st.nw) * w->p)) {
    ResidRuns a{w, st.X, b, st.nw};
    ztaskrun(team, (st.nw + kResidRunRows - 1) / kResidRunRows, &residualRun, &a);
  } else {
    zltsresid(w, st.X, st.nw, b, w->resid);
  }
  if (w->rules->adjust != nullptr) w->rules->adjust(ctx, w, st, b, w->resid);
  for (int32_t i = 0; i < st.nw; ++i) w->absResid[i] = std::fabs(w->resid[i]);
  zselect(st.hw, st.nw, w->absResid, w->order);
}

// The rows of order[0..hw) in increasing order into front (nw entries, the
// rows of the stage): marked, then collected, which is cheaper than a sort.
void inObservationOrder(const int32_t* order, int32_t hw, int32_t nw, int32_t* front) {
  std::memset(front, 0, sizeof(int32_t) * static_cast<size_t>(nw));
  for (int32_t i = 0; i < hw; ++i) front[order[i]] = 1;
  int32_t k = 0;
  for (int32_t i = 0; i < nw; ++i)
    if (front[i] != 0) front[k++] = i;
}

void gather(const LtsWork* w, const double* X, const int32_t* rows, int32_t count) {
  const int32_t q = w->p + 1;
  for (int32_t i = 0; i < count; ++i)
    zdcopy(q, X + static_cast<int64_t>(rows[i]) * q, 1, w->subset + static_cast<int64_t>(i) * q, 1);
}

// The objectives of the two C-steps before the current one; they belong to
// the candidate index and survive a redraw for it unless the rules say not.
struct Recent {
  double before = 0, last = 0;
};

// The C-steps of one candidate from the prepared b. False when a refit was
// singular; else *q is its last objective (the largest double when no C-step
// ran). *fits: the refits tried.
// The refits use team, or run serially when it is null.
bool csteps(ProcCtx* ctx, LtsWork* w, const LtsStage& st, double* b, Recent* rec, double* q, int32_t* fits,
            ParTeam* team) {
  LtsBlock* o = w->block;
  const int32_t p = w->p, hw = st.hw;
  double objective = kLargest;
  int32_t k = 0;
  *fits = 0;
  while (k < st.limit) {
    // Rows in observation order fix the summing order of the refit.
    inObservationOrder(w->order, hw, st.nw, w->front);
    ++*fits;
    const int32_t singular = zsubsetls(o, st.X, w->front, hw, p, team);
    if (singular != 0) {
      o->lastCsteps = k;
      return false;
    }
    zdcopy(p, o->coef, 1, b, 1);
    prepare(ctx, w, st, b, team != nullptr);
    objective = 0;
    for (int32_t i = 0; i < hw; ++i) objective += w->absResid[i] * w->absResid[i];
    if (k >= 1 && objective == rec->before) break;
    rec->before = rec->last;
    rec->last = objective;
    if (st.final && objective < w->bestObj) {
      w->bestObj = objective;
      zdcopy(p, b, 1, o->bestCoef, 1);
      if (o->bestSubset != nullptr)
        for (int32_t i = 0; i < hw; ++i) o->bestSubset[i] = w->order[i];
    }
    ++k;
  }
  o->lastCsteps = k;
  *q = objective;
  return true;
}

void list(const LtsWork* w, LtsCandidates* l, double q, const double* b) {
  zltsoffer(l, q, b, w->p, w->rules->anyEqualDuplicate);
}

// More than 4000 singular fits and a share of the of fits above FAILRATIO=
// (p = 1) or at or above it (p >= 2).
bool tooMany(ProcCtx* ctx, int64_t count, int64_t of, int32_t p) {
  if (count <= kSingularLimit || of <= 0) return false;
  const double share = static_cast<double>(count) / static_cast<double>(of);
  return p == 1 ? share > ctx->failRatio : share >= ctx->failRatio;
}

// The count of a candidate's refits when every refit counts: true when its
// singular refit makes the search fail.
bool refitsFail(ProcCtx* ctx, LtsWork* w, int32_t fits, bool regular) {
  if (!w->rules->everyRefit) return false;
  w->refits += fits;
  if (regular) return false;
  ++w->singularRefits;
  return tooMany(ctx, w->singularRefits, w->refits, w->p);
}

// A starting fit through the p rows of w->combo of X into b, on team or
// serially when it is null. False when singular; with p = 1, b then holds
// what the rules go on from.
bool startingFit(LtsWork* w, const double* X, double* b, ParTeam* team) {
  LtsBlock* o = w->block;
  const int32_t p = w->p;
  gather(w, X, w->combo, p);
  if (p == 1) {
    const double x = w->subset[0], y = w->subset[1];
    if (w->rules->startFromLastFit) {
      if (std::fabs(x) <= kTinyX) {
        b[0] = o->coef[0];
        return false;
      }
      b[0] = o->coef[0] = y / x;
      return true;
    }
    if (!(std::fabs(x) > kTinyX)) return false;
    b[0] = y / x;
    return true;
  }
  if (zsubsetls(o, w->subset, p, p, team) != 0) return false;
  zdcopy(p, o->coef, 1, b, 1);
  return true;
}

enum class Outcome { kListed, kDropped, kFailed, kStarted };

// The draws of candidate c up to a starting fit into b (kStarted), again for
// the same index after a singular fit from index 2 on; kDropped or kFailed
// when it ends there.
Outcome drawStart(ProcCtx* ctx, LtsWork* w, const LtsStage& st, int32_t c, bool random, uint32_t* seed, double* b,
                  ParTeam* team) {
  LtsBlock* o = w->block;
  const int32_t p = w->p;
  for (;;) {
    if (random) {
      zranidx(p, st.nw, seed, w->combo);
    } else {
      int32_t newlast, oldlast;
      znextcomb(p, st.nw, w->combo, &newlast, &oldlast);
    }
    ++o->subsetsDrawn;
    if (startingFit(w, st.X, b, team)) return Outcome::kStarted;
    ++o->singularSubsets;
    if (tooMany(ctx, o->singularSubsets, o->subsetsDrawn, p)) return Outcome::kFailed;
    // p = 1 goes on with the b it kept.
    if (p == 1) return Outcome::kStarted;
    if (!(random && c > 1)) return Outcome::kDropped;
  }
}

// One candidate index of the first stage: its draws, its C-steps and its
// listing, drawn again after a singular refit within a subgroup. refitFailed:
// the C-steps of its last draw, whose objectives are in *rec, had a singular
// refit (already counted when every refit counts).
Outcome firstCandidate(ProcCtx* ctx, LtsWork* w, const LtsStage& st, int32_t c, bool random, uint32_t* seed,
                       LtsCandidates* l, Recent* rec, bool refitFailed, ParTeam* team) {
  LtsBlock* o = w->block;
  double* b = w->b;
  for (;;) {
    if (refitFailed) {
      if (!(st.subgroupFirst && random && c > 1)) return Outcome::kDropped;
      // Counted apart: a group whose every refit is singular would redraw for ever.
      if (!w->rules->everyRefit) {
        ++w->singularRefits;
        if (tooMany(ctx, w->singularRefits, o->subsetsDrawn, w->p)) return Outcome::kFailed;
      }
      if (w->rules->freshRedraw) *rec = Recent{};
    }
    const Outcome d = drawStart(ctx, w, st, c, random, seed, b, team);
    if (d != Outcome::kStarted) return d;
    prepare(ctx, w, st, b, team != nullptr);
    double q = kLargest;
    int32_t fits = 0;
    const bool regular = csteps(ctx, w, st, b, rec, &q, &fits, team);
    if (refitsFail(ctx, w, fits, regular)) return Outcome::kFailed;
    if (regular) {
      list(w, l, q, b);
      return Outcome::kListed;
    }
    refitFailed = true;
  }
}

}  // namespace

// A started candidate of a batch evaluated on a lane, and what the draws had
// counted when it started.
struct LtsStarted {
  double* b;
  Recent rec;
  double q;
  int32_t lastCsteps;
  int32_t fits;
  bool regular;
  uint32_t seed;
  int32_t drawn, singular;
  int32_t c;
};

// A thread's own copy of the arrays a candidate's C-steps write.
struct LtsLane {
  LtsWork w;
  LtsBlock o;
};

namespace {

// Lane t evaluates its fixed share of the batch; each candidate is done whole
// on one lane, so its numbers do not depend on the lane count.
void laneTask(void* arg, int32_t t) {
  const LtsBatch* a = static_cast<const LtsBatch*>(arg);
  LtsLane* lane = a->lanes + t;
  const int32_t begin = zteamrunstart(t, a->count, a->laneCount), end = zteamrunstart(t + 1, a->count, a->laneCount);
  for (int32_t i = begin; i < end; ++i) {
    LtsStarted& s = a->cands[i];
    prepare(a->ctx, &lane->w, *a->st, s.b, false);
    s.q = kLargest;
    s.regular = csteps(a->ctx, &lane->w, *a->st, s.b, &s.rec, &s.q, &s.fits, nullptr);
    s.lastCsteps = lane->o.lastCsteps;
  }
}

// A lane's scratch comes from the search's own arrays when they hold every
// lane's rows: the draws and redraws that use those arrays run between the
// batches, never while the lanes do. Else it comes from the pool.
LtsLane* newLanes(ProcCtx* ctx, LtsWork* w, int32_t count, int32_t rows) {
  auto* lanes = static_cast<LtsLane*>(zltsalloc(ctx, w, count, sizeof(LtsLane)));
  const int32_t p = w->p;
  // A lane's rows and one more for the p doubles past its work rows.
  const int64_t stride = static_cast<int64_t>(rows) + 1;
  const bool borrowed = count * stride <= w->scratchRows;
  for (int32_t t = 0; t < count; ++t) {
    LtsLane& l = lanes[t];
    l.w = *w;
    l.o = *w->block;
    l.w.block = &l.o;
    if (borrowed) {
      const int64_t at = t * stride;
      l.w.resid = w->resid + at;
      l.w.absResid = w->absResid + at;
      l.w.order = w->order + at;
      l.w.front = w->front + at;
      l.w.subset = w->subset + at * (p + 1);
      l.o.rowWork = w->block->rowWork + at * (p + 1);
    } else {
      l.w.resid = static_cast<double*>(zltsalloc(ctx, w, rows, sizeof(double)));
      l.w.absResid = static_cast<double*>(zltsalloc(ctx, w, rows, sizeof(double)));
      l.w.order = static_cast<int32_t*>(zltsalloc(ctx, w, rows, sizeof(int32_t)));
      l.w.front = static_cast<int32_t*>(zltsalloc(ctx, w, rows, sizeof(int32_t)));
      l.w.subset = static_cast<double*>(zltsalloc(ctx, w, static_cast<int64_t>(rows) * (p + 1), sizeof(double)));
      l.o.rowWork = static_cast<double*>(zltsalloc(ctx, w, static_cast<int64_t>(rows) * (p + 1) + p, sizeof(double)));
    }
    l.o.coef = static_cast<double*>(zltsalloc(ctx, w, p, sizeof(double)));
    l.o.pivots = static_cast<int32_t*>(zltsalloc(ctx, w, p, sizeof(int32_t)));
    l.o.xprod = static_cast<double*>(zltsalloc(ctx, w, (static_cast<int64_t>(p) + 1) * (p + 2) / 2, sizeof(double)));
  }
  return lanes;
}

constexpr int32_t kBatchPerLane = 16;

// The C-steps of the batch's candidates on the lanes, from their b.
void runBatch(LtsBatch* a, const LtsStage& st) {
  if (a->count == 0) return;
  a->st = &st;
  for (int32_t i = 0; i < a->count; ++i) a->cands[i].rec = Recent{};
  ztaskrun(&a->ctx->taskTeam, a->laneCount, &laneTask, a);
}

// The LTS fit's intercept adjustment, in every stage when the model and the
// options ask for it.
void adjustIntercept(ProcCtx* ctx, LtsWork* w, const LtsStage& st, double* b, double* r) {
  zltsiadjust(ctx, w, b, r, st.nw, st.hw, st.local);
}

constexpr LtsRules kLtsRules{false, false, false, false, &adjustIntercept, &zltsiadjusts};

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

LtsBatch zltsbatch(ProcCtx* ctx, LtsWork* w, int32_t rows) {
  ParTeam* team = &ctx->taskTeam;
  LtsBatch a{ctx, nullptr, nullptr, nullptr, 0, 0, 0};
  const LtsRules* r = w->rules;
  if (w->p < 2 || team->threadCount < 2 || (r->adjustsEarly != nullptr && r->adjustsEarly(ctx, w)) ||
      !zteamuse(team, static_cast<double>(w->n) * w->p))
    return a;
  a.laneCount = team->threadCount;
  a.size = kBatchPerLane * a.laneCount;
  a.lanes = newLanes(ctx, w, a.laneCount, rows);
  a.cands = static_cast<LtsStarted*>(zltsalloc(ctx, w, a.size, sizeof(LtsStarted)));
  for (int32_t i = 0; i < a.size; ++i) a.cands[i].b = static_cast<double*>(zltsalloc(ctx, w, w->p, sizeof(double)));
  return a;
}

// A singular refit that draws again makes the later candidates of its batch
// void: the draws go on from where that candidate's ended. Every fit of the
// batched form runs serially, redraws included.
int32_t zltsfirststage(ProcCtx* ctx, LtsWork* w, const LtsStage& st, int32_t count, bool random, uint32_t* seed,
                       LtsCandidates* l, LtsBatch* a) {
  if (a->lanes == nullptr || count < 2) {
    for (int32_t c = 0; c < count; ++c) {
      Recent rec;
      if (firstCandidate(ctx, w, st, c, random, seed, l, &rec, false, &ctx->xprodTeam) == Outcome::kFailed)
        return kLtsSearchSingular;
    }
    return 0;
  }
  LtsBlock* o = w->block;
  const int32_t p = w->p;
  for (int32_t c = 0; c < count;) {
    a->count = 0;
    bool failed = false;
    for (; c < count && a->count < a->size; ++c) {
      LtsStarted& s = a->cands[a->count];
      const Outcome d = drawStart(ctx, w, st, c, random, seed, w->b, nullptr);
      if (d == Outcome::kFailed) {
        failed = true;
        break;
      }
      if (d == Outcome::kDropped) continue;
      zdcopy(p, w->b, 1, s.b, 1);
      s.seed = *seed;
      s.drawn = o->subsetsDrawn;
      s.singular = o->singularSubsets;
      s.c = c;
      ++a->count;
    }
    runBatch(a, st);
    bool redrawn = false;
    for (int32_t i = 0; i < a->count && !redrawn; ++i) {
      LtsStarted& s = a->cands[i];
      o->lastCsteps = s.lastCsteps;
      if (refitsFail(ctx, w, s.fits, s.regular)) return kLtsSearchSingular;
      if (s.regular) {
        list(w, l, s.q, s.b);
        continue;
      }
      if (!(st.subgroupFirst && random && s.c > 1)) continue;
      // Back to the draws as they stood after this candidate's.
      *seed = s.seed;
      o->subsetsDrawn = s.drawn;
      o->singularSubsets = s.singular;
      if (firstCandidate(ctx, w, st, s.c, random, seed, l, &s.rec, true, nullptr) == Outcome::kFailed)
        return kLtsSearchSingular;
      c = s.c + 1;
      redrawn = true;
    }
    if (failed && !redrawn) return kLtsSearchSingular;
  }
  return 0;
}

int32_t zltsrefine(ProcCtx* ctx, LtsWork* w, const LtsStage& st, const LtsCandidates* l, int32_t count,
                   LtsCandidates* into, LtsBatch* a) {
  LtsBlock* o = w->block;
  const int32_t p = w->p;
  double* b = w->b;
  // Whole on the lanes when it lists into another list, then listed in order.
  if (a->lanes != nullptr && into != nullptr && !st.final) {
    a->count = 0;
    for (int32_t j = 0; j < count && j < kListSlots && a->count < a->size; ++j) {
      const double* slot = l->coef + static_cast<int64_t>(j) * p;
      if (zismiss(slot[0])) break;
      zdcopy(p, slot, 1, a->cands[a->count++].b, 1);
    }
    runBatch(a, st);
    for (int32_t i = 0; i < a->count; ++i) {
      const LtsStarted& s = a->cands[i];
      o->lastCsteps = s.lastCsteps;
      if (refitsFail(ctx, w, s.fits, s.regular)) return kLtsSearchSingular;
      if (s.regular) list(w, into, s.q, s.b);
    }
    return 0;
  }
  for (int32_t j = 0; j < count && j < kListSlots; ++j) {
    const double* slot = l->coef + static_cast<int64_t>(j) * p;
    if (zismiss(slot[0])) {
      if (st.final) o->lastCsteps = j;
      return 0;
    }
    zdcopy(p, slot, 1, b, 1);
    prepare(ctx, w, st, b, true);
    Recent rec;
    double q = kLargest;
    int32_t fits = 0;
    const bool regular = csteps(ctx, w, st, b, &rec, &q, &fits, &ctx->xprodTeam);
    if (refitsFail(ctx, w, fits, regular)) return kLtsSearchSingular;
    if (regular && into) list(w, into, q, b);
  }
  return 0;
}

void zltsoffer(LtsCandidates* l, double q, const double* b, int32_t p, bool anyEqual) {
  int32_t s = 0;
  while (s < kListSlots && l->obj[s] < q) ++s;
  if (s == kListSlots) return;
  if (l->obj[s] == q) {
    // LTS: a duplicate of every slot of the objective; the MM start: of one.
    bool duplicate = !anyEqual;
    for (int32_t t = s; t < kListSlots && l->obj[t] == q; ++t) {
      const double* c = l->coef + static_cast<int64_t>(t) * p;
      bool same = true;
      for (int32_t j = 0; j < p && same; ++j) same = anyEqual ? !zismiss(c[j]) && c[j] == b[j] : c[j] == b[j];
      if (anyEqual ? same : !same) {
        duplicate = anyEqual;
        break;
      }
    }
    if (duplicate) return;
  }
  for (int32_t t = kListSlots - 1; t > s; --t) {
    l->obj[t] = l->obj[t - 1];
    zdcopy(p, l->coef + static_cast<int64_t>(t - 1) * p, 1, l->coef + static_cast<int64_t>(t) * p, 1);
  }
  l->obj[s] = q;
  zdcopy(p, b, 1, l->coef + static_cast<int64_t>(s) * p, 1);
}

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
  w->refits = 0;
  w->rules = &kLtsRules;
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

  LtsBatch batch = zltsbatch(ctx, w, subgroups ? sg.total : n);
  if (!subgroups) {
    const LtsStage first{w->X, n, h, o->cstep, false, false, false};
    if (!random) {
      for (int32_t i = 0; i < p - 1; ++i) w->combo[i] = i;
      w->combo[p - 1] = p - 2;
    }
    if (zltsfirststage(ctx, w, first, firstCount, random, &seed, &single, &batch) != 0) return kLtsSearchSingular;
    zltsbest(ctx, w, nullptr, &single, 0);
  } else {
    LtsCandidates* lists = static_cast<LtsCandidates*>(zltsalloc(ctx, w, sg.k > 0 ? sg.k : 1, sizeof(LtsCandidates)));
    for (int32_t g = 0; g < sg.k; ++g) {
      lists[g] = newList(ctx, w);
      const int32_t rows = groupRows(w, sg, g);
      const LtsStage first{w->stageRows, rows, sg.hg, o->cstep, false, true, false};
      if (zltsfirststage(ctx, w, first, sg.counts[g], true, &seed, &lists[g], &batch) != 0) return kLtsSearchSingular;
    }
    zltsbest(ctx, w, lists, nullptr, sg.k);
    const int32_t rows = groupRows(w, sg, -1);
    const LtsStage merged{w->stageRows, rows, sg.hMerged, kMergedCsteps, false, false, true};
    for (int32_t g = 0; g < sg.k; ++g) {
      const int32_t count = sg.counts[g] < kListSlots ? sg.counts[g] : o->nbest;
      zltsrefine(ctx, w, merged, &lists[g], count, &single, &batch);
    }
    zltsbest(ctx, w, nullptr, &single, 1);
  }

  const LtsStage last{w->X, n, h, finalLimit, true, false, subgroups};
  w->bestObj = kLargest;
  zltsrefine(ctx, w, last, &single, n > 10000 ? 2 : o->nbest, nullptr, &batch);
  // Some starting fit was regular but no refit of the final stage was: the
  // search found nothing to report.
  if (w->bestObj == kLargest && o->singularSubsets < o->subsetsDrawn) return kLtsSearchSingular;
  zltsbesthalf(ctx, w);
  return 0;
}
