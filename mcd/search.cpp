// The MCD subset search: subsets of p + 1 observations (all, or 500 at
// random, or drawn within subgroups of 300 for n >= 600), two concentration
// steps each into lists of the ten best, a merge stage over the subgroups,
// and a final concentration on all observations. Singular candidates rank
// first, by their number of dropped eigenvalues.
#include "mcd/search.h"

#include <cmath>
#include <cstring>

#include "frame/method_blocks.h"
#include "data/parallel/par_team.h"
#include "frame/proc_ctx.h"
#include "lts/toolkit.h"
#include "mcd/kernels.h"
#include "mcd/mcd_run.h"
#include "mcd/row_passes.h"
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

// The state one candidate's evaluation writes: the main search's, or a
// lane's own copy when candidates run on threads.
struct Search {
  McdBlock* b;      // the kernels' work areas
  ParTeam* team;    // the row passes of the stage, null to run them serially
  int32_t p;
  const double* X;  // the rows searched
  int32_t m;        // their number
  int32_t hh;       // the stage's coverage
  double* dist;     // m distances
  int32_t* idx;     // m
  uint8_t* chosen;  // m marks, set for the hh rows of the current selection
  double* t;        // centre of the current step
  double* S;        // its scatter
  double* A;        // inverse work
  double* sd;       // p
  double det, dropped;
  bool singular;
};

// The best so far of the final stage.
struct Best {
  McdRaw raw;
  bool have, subgroups, firstStep;
};

// The steps of a final-stage candidate evaluated on a lane, for the best so
// far to be taken from in candidate order.
struct StepLog {
  int32_t count;
  double* t;  // count x p
  double* S;  // count x q
  double* det;
  double* dropped;
};

// Centre and scatter of the listed rows (in list order), or of the current
// selection when rows is null (in observation order).
void fromRows(Search& s, const int32_t* rows, int32_t count) {
  const int32_t p = s.p;
  zdset(0.0, s.t, p);
  zdset(0.0, s.S, static_cast<int32_t>(zpacksize(p)));
  if (rows) zsscplist(p, s.X, rows, count, s.t, s.S);
  else zsscpmarked(p, s.X, s.m, s.chosen, s.t, s.S);
  zsscpcov(s.S, s.t, s.sd, count, p);
}

// Distances of the m rows under (t, S) and the hh closest marked in chosen:
// Mahalanobis when S inverts, else orthogonal first, then in-subspace.
int32_t select(Search& s) {
  const int32_t p = s.p;
  McdBlock* b = s.b;
  zdcopy(static_cast<int32_t>(zpacksize(p)), s.S, 1, s.A, 1);
  s.singular = zsyminvdet(b, s.A, &s.det) < 0;
  if (!s.singular) {
    s.dropped = 0.0;
    zmcdmahalrows(s.team, s.m, p, s.X, s.t, s.A, s.dist);
    zselect(s.hh - 1, s.m, s.dist, s.idx);
  } else {
    if (zmcddet(b, s.S, &s.det, &s.dropped) != 0) return -3;
    zdcopy(p, s.t, 1, b->center, 1);
    zmcdeigdistteam(s.team, b, s.m, s.X);
    double key = 0.0;
    zselect2(s.hh - 1, s.m, b->mcdDistances + b->n, b->orthD2, s.idx, &key);
  }
  std::memset(s.chosen, 0, static_cast<size_t>(s.m));
  for (int32_t i = 0; i < s.hh; ++i) s.chosen[s.idx[i]] = 1;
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

// Whether a step of (det, dropped) replaces the best so far held in b, and
// if so its det, dropped, centre and scatter become it.
bool keepBest(Best& best, McdBlock* b, int32_t p, const double* t, const double* S, double det, double dropped) {
  const bool take = (best.firstStep && !best.subgroups) || (det < b->determinant && dropped == b->droppedCount) ||
                    dropped > b->droppedCount;
  best.firstStep = false;
  if (!take) return false;
  b->determinant = det;
  b->droppedCount = dropped;
  zdcopy(p, t, 1, best.raw.t, 1);
  zdcopy(static_cast<int32_t>(zpacksize(p)), S, 1, best.raw.S, 1);
  best.have = true;
  return true;
}

void logStep(StepLog* log, const Search& s) {
  const int32_t p = s.p, q = static_cast<int32_t>(zpacksize(p)), k = log->count++;
  zdcopy(p, s.t, 1, log->t + static_cast<int64_t>(k) * p, 1);
  zdcopy(q, s.S, 1, log->S + static_cast<int64_t>(k) * q, 1);
  log->det[k] = s.det;
  log->dropped[k] = s.dropped;
}

// Concentration steps from the current selection; in the final stage each
// step goes to the best so far (best) or to the candidate's log, else the
// last step stays in (t, S, det, dropped).
int32_t concentrate(Search& s, int32_t steps, Best* best, StepLog* log) {
  double olderDet = 0.0, olderDropped = 0.0, newerDet = 0.0, newerDropped = 0.0;
  for (int32_t k = 1; k <= steps; ++k) {
    fromRows(s, nullptr, s.hh);
    if (select(s) != 0) return -3;
    const bool stop = k >= 2 && s.det == olderDet && (!s.singular || s.dropped == olderDropped);
    if (stop) break;
    if (best && keepBest(*best, s.b, s.p, s.t, s.S, s.det, s.dropped)) best->raw.med = median(s);
    if (log) logStep(log, s);
    olderDet = newerDet;
    olderDropped = newerDropped;
    newerDet = s.det;
    newerDropped = s.dropped;
  }
  return 0;
}

// A candidate of a stage: its start (a subset of the first stage, or a
// stored centre and scatter) and what its evaluation gives.
struct Cand {
  bool start;                // from the p + 1 rows of subset, else from slot
  int32_t* subset;
  const McdCandidate* slot;
  McdCandidate out;          // first and merge stages: the last step
  StepLog log;               // final stage: the steps for the best so far
  int32_t status;            // 0, or -3 for a failed eigen analysis
};

struct StageRun {
  int32_t steps;  // of a stored start (a subset start takes two)
  bool final;
};

void evaluate(Search& s, const StageRun& st, Cand& c) {
  const int32_t p = s.p;
  if (c.start) {
    fromRows(s, c.subset, p + 1);
    c.status = select(s) != 0 || concentrate(s, kFirstSteps, nullptr, nullptr) != 0 ? -3 : 0;
  } else {
    zdcopy(p, c.slot->t, 1, s.t, 1);
    zdcopy(static_cast<int32_t>(zpacksize(p)), c.slot->S, 1, s.S, 1);
    c.log.count = 0;
    c.status = select(s) != 0 || concentrate(s, st.steps, nullptr, st.final ? &c.log : nullptr) != 0 ? -3 : 0;
  }
  if (c.status != 0 || st.final) return;
  c.out.det = s.det;
  c.out.dropped = s.dropped;
  zdcopy(p, s.t, 1, c.out.t, 1);
  zdcopy(static_cast<int32_t>(zpacksize(p)), s.S, 1, c.out.S, 1);
}

// A thread's own search state and kernel work areas.
struct Lane {
  Search s;
  McdBlock b;
};

// Candidates in batches: evaluated whole, each by one lane (or in order by
// the main search when there are no lanes), then listed or taken in
// candidate order, so the numbers do not depend on the lane count.
struct Batch {
  Search* main;
  Lane* lanes;
  int32_t laneCount;
  Cand* cands;
  int32_t size, count;
  const StageRun* st;
};

constexpr int32_t kBatchPerLane = 8;
// Lanes are made for at most this many threads.
constexpr int32_t kMaxLanes = 64;

void laneTask(void* arg, int32_t t) {
  const Batch* a = static_cast<const Batch*>(arg);
  Lane& lane = a->lanes[t];
  lane.s.X = a->main->X;
  lane.s.m = a->main->m;
  lane.s.hh = a->main->hh;
  const int32_t begin = zteamrunstart(t, a->count, a->laneCount), end = zteamrunstart(t + 1, a->count, a->laneCount);
  for (int32_t i = begin; i < end; ++i) evaluate(lane.s, *a->st, a->cands[i]);
}

// Evaluates the batch's candidates; -3 when one of them failed (a serial
// search stops at it, and the failure ends the run either way).
int32_t runBatch(Batch* a, const StageRun& st, ParTeam* team) {
  a->st = &st;
  if (a->count == 0) return 0;
  if (a->lanes) {
    ztaskrun(team, a->laneCount, &laneTask, a);
  } else {
    for (int32_t i = 0; i < a->count; ++i) {
      evaluate(*a->main, *a->st, a->cands[i]);
      if (a->cands[i].status != 0) return -3;
    }
  }
  for (int32_t i = 0; i < a->count; ++i)
    if (a->cands[i].status != 0) return -3;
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
  struct Arg {
    McdBlock* b;
    int32_t p;
    double* z;  // p for each slice
  } a{b, p, static_cast<double*>(zmcdalloc(run, b->pool, 8.0 * p * zmcdslices(n)))};
  zmcdrows(zmcdrowteam(run, n), n, [](void* v, int32_t begin, int32_t end) {
    const Arg* a = static_cast<const Arg*>(v);
    const McdBlock* b = a->b;
    const int32_t p = a->p;
    double* z = a->z + static_cast<int64_t>(zmcdslice(begin)) * p;
    for (int32_t i = begin; i < end; ++i) {
      double* x = b->data + static_cast<int64_t>(i) * p;
      for (int32_t j = 0; j < p; ++j) {
        const double* v = b->components + static_cast<int64_t>(j) * p;
        double s = 0.0;
        for (int32_t k = 0; k < p; ++k) s += (x[k] - b->classicalMeans[k]) * v[k];
        z[j] = s / b->eigenvalues[j];
      }
      zdcopy(p, z, 1, x, 1);
    }
  }, &a);
  return 0;
}

void copyRows(const double* from, const int32_t* rows, int32_t count, int32_t p, double* to) {
  for (int32_t i = 0; i < count; ++i)
    zdcopy(p, from + static_cast<int64_t>(rows[i]) * p, 1, to + static_cast<int64_t>(i) * p, 1);
}

// Search arrays for stages of up to rows rows, on the kernels' work of blk;
// the row arrays are dist, idx and chosen when given.
Search newSearch(McdRun* run, McdBlock* blk, int32_t rows, double* dist = nullptr, int32_t* idx = nullptr,
                 uint8_t* chosen = nullptr) {
  HostPool* pool = run->b->pool;
  const int32_t p = run->p;
  const double q = static_cast<double>(zpacksize(p));
  Search s{};
  s.b = blk;
  s.p = p;
  s.dist = dist ? dist : static_cast<double*>(zmcdalloc(run, pool, 8.0 * rows));
  s.idx = idx ? idx : static_cast<int32_t*>(zmcdalloc(run, pool, 4.0 * rows));
  s.chosen = chosen ? chosen : static_cast<uint8_t*>(zmcdalloc(run, pool, 1.0 * rows));
  s.t = static_cast<double*>(zmcdalloc(run, pool, 8.0 * p));
  s.S = static_cast<double*>(zmcdalloc(run, pool, 8.0 * q));
  s.A = static_cast<double*>(zmcdalloc(run, pool, 8.0 * q));
  s.sd = static_cast<double*>(zmcdalloc(run, pool, 8.0 * p));
  return s;
}

// A lane's copy of the block with its own kernel work: the kernels find the
// in-subspace distances at mcdDistances + n, so n is 0 and mcdDistances the
// lane's own rows. Lane t's row arrays are its share of the main search's
// when share is set: while lanes serve a stage the main search evaluates
// nothing, and every evaluation writes those arrays before it reads them.
void newLane(McdRun* run, Lane* lane, int32_t rows, Search* main, int32_t t, bool share) {
  HostPool* pool = run->b->pool;
  const double p = run->p;
  lane->b = *run->b;
  McdBlock& b = lane->b;
  b.n = 0;
  b.center = static_cast<double*>(zmcdalloc(run, pool, 8.0 * p));
  b.eigenMatrixWork = static_cast<double*>(zmcdalloc(run, pool, 8.0 * (p + p * p)));
  b.eigenvalueWork = static_cast<double*>(zmcdalloc(run, pool, 16.0 * p));
  b.pivotWork = static_cast<int32_t*>(zmcdalloc(run, pool, 4.0 * p));
  if (!share) {
    b.mcdDistances = static_cast<double*>(zmcdalloc(run, pool, 8.0 * rows));
    b.orthD2 = static_cast<double*>(zmcdalloc(run, pool, 8.0 * rows));
    lane->s = newSearch(run, &b, rows);
    return;
  }
  const int64_t at = static_cast<int64_t>(t) * rows;
  double* doubles = main->dist + 3 * at;
  b.mcdDistances = doubles;
  b.orthD2 = doubles + rows;
  lane->s = newSearch(run, &b, rows, doubles + 2 * rows, main->idx + at, main->chosen + at);
}

// Lanes when threads serve the search (two threads or more and n p reaching
// the team's threshold), sized for stages of up to rows rows; room for a
// batch of candidates, with step logs of up to logSteps steps.
Batch newBatch(McdRun* run, Search* main, int32_t rows, int32_t logSteps) {
  ParTeam* team = &run->ctx->taskTeam;
  HostPool* pool = run->b->pool;
  const int32_t p = run->p;
  const double q = static_cast<double>(zpacksize(p));
  Batch a{};
  a.main = main;
  a.size = 1;
  if (zmcdrowteam(run, run->n) != nullptr) {
    a.laneCount = team->threadCount < kMaxLanes ? team->threadCount : kMaxLanes;
    a.lanes = static_cast<Lane*>(zmcdalloc(run, pool, static_cast<double>(sizeof(Lane)) * a.laneCount));
    // The main search's arrays have room for n rows.
    const bool share = 3.0 * a.laneCount * rows <= run->n;
    for (int32_t t = 0; t < a.laneCount; ++t) newLane(run, &a.lanes[t], rows, main, t, share);
    a.size = kBatchPerLane * a.laneCount;
  }
  a.cands = static_cast<Cand*>(zmcdalloc(run, pool, static_cast<double>(sizeof(Cand)) * a.size));
  for (int32_t i = 0; i < a.size; ++i) {
    Cand& c = a.cands[i];
    c.out.t = static_cast<double*>(zmcdalloc(run, pool, 8.0 * p));
    c.out.S = static_cast<double*>(zmcdalloc(run, pool, 8.0 * q));
    c.subset = static_cast<int32_t*>(zmcdalloc(run, pool, 4.0 * (p + 1)));
    if (!a.lanes || logSteps == 0) continue;
    StepLog& log = c.log;
    log.t = static_cast<double*>(zmcdalloc(run, pool, 8.0 * p * logSteps));
    log.S = static_cast<double*>(zmcdalloc(run, pool, 8.0 * q * logSteps));
    log.det = static_cast<double*>(zmcdalloc(run, pool, 8.0 * logSteps));
    log.dropped = static_cast<double*>(zmcdalloc(run, pool, 8.0 * logSteps));
  }
  return a;
}

// The batch's candidates into the list in candidate order, and the batch
// emptied.
void listBatch(Batch* a, McdBestList* list, int32_t p) {
  for (int32_t i = 0; i < a->count; ++i) zmcdinsert(list, p, a->cands[i].out);
  a->count = 0;
}

// The count subsets of the first stage on the current stage rows, drawn in
// order by draw(subset), into the list.
template <class Draw>
int32_t firstStage(Batch* a, ParTeam* team, int32_t count, McdBestList* list, Draw draw) {
  const Search& s = *a->main;
  const StageRun first{kFirstSteps, false};
  for (int32_t c = 0; c < count; ++c) {
    Cand& e = a->cands[a->count];
    draw(e.subset);
    e.start = true;
    if (++a->count < a->size && c + 1 < count) continue;
    if (runBatch(a, first, team) != 0) return -3;
    listBatch(a, list, s.p);
  }
  return 0;
}

// Adds the stored candidate c (an empty slot is skipped); true when the
// batch is full.
bool addSlot(Batch* a, const McdCandidate& c) {
  if (zismiss(c.t[0])) return false;
  Cand& e = a->cands[a->count++];
  e.slot = &c;
  e.start = false;
  return a->count == a->size;
}

// Takes the steps of the batch's final-stage candidates in candidate order.
void takeBatch(Batch* a, Best* best, McdBlock* b, int32_t p) {
  const int32_t q = static_cast<int32_t>(zpacksize(p));
  for (int32_t i = 0; i < a->count; ++i) {
    const StepLog& log = a->cands[i].log;
    for (int32_t k = 0; k < log.count; ++k)
      keepBest(*best, b, p, log.t + static_cast<int64_t>(k) * p, log.S + static_cast<int64_t>(k) * q, log.det[k],
               log.dropped[k]);
  }
  a->count = 0;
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
  const bool subgroups = plan.groups > 0;

  Search s = newSearch(run, b, n);
  // Lanes serve the final stage when it has more than one candidate.
  const bool finalLanes = plan.finalCandidates > 1;
  Batch batch = newBatch(run, &s, subgroups && !finalLanes ? kMergedMax : n, finalLanes ? plan.finalSteps : 0);
  ParTeam* team = &ctx->taskTeam;
  McdBestList* final = lists(run, 1 + plan.groups, p);
  McdBestList* group = final + 1;
  clearList(final, p);
  resetBest(b);
  const int32_t k = p + 1;
  uint32_t seed = static_cast<uint32_t>(ctx->seed);
  // A random subset of the current stage rows, the seed sequence in order.
  const auto randomSubset = [&](int32_t* into) { zranidxm(k, s.m, &seed, into); };

  if (!subgroups) {
    s.X = b->data;
    s.m = n;
    s.hh = h;
    s.team = zmcdrowteam(run, n);
    if (n <= enumerationLimit(k < 50 ? k : 50)) {
      b->randomSubsets = 0;
      auto* subset = static_cast<int32_t*>(zmcdalloc(run, pool, 4.0 * k));
      for (int32_t j = 0; j < k - 1; ++j) subset[j] = j;
      subset[k - 1] = k - 2;
      int32_t newLast = 0, oldLast = 0;
      if (firstStage(&batch, team, zbinomcap(k, n), final, [&](int32_t* into) {
            znextcomb(k, n, subset, &newLast, &oldLast);
            std::memcpy(into, subset, sizeof(int32_t) * static_cast<size_t>(k));
          }) != 0)
        return -3;
    } else {
      b->randomSubsets = 1;
      if (firstStage(&batch, team, kRandomSubsets, final, randomSubset) != 0) return -3;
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
      s.team = zmcdrowteam(run, count);
      clearList(&group[g], p);
      if (firstStage(&batch, team, plan.subsets[g], &group[g], randomSubset) != 0) return -3;
    }
    copyRows(b->data, drawn, total, p, b->data2);
    s.m = total;
    s.hh = plan.mergedH;
    s.team = zmcdrowteam(run, total);
    resetBest(b);
    const StageRun merge{kMergeSteps, false};
    for (int32_t g = 0; g < plan.groups; ++g) {
      const int32_t take = plan.subsets[g] < kMcdListSlots ? plan.subsets[g] : kMcdListSlots;
      for (int32_t c = 0; c < take; ++c) {
        if (!addSlot(&batch, group[g].slot[c])) continue;
        if (runBatch(&batch, merge, team) != 0) return -3;
        listBatch(&batch, final, p);
      }
    }
    if (runBatch(&batch, merge, team) != 0) return -3;
    listBatch(&batch, final, p);
  }

  s.X = b->data;
  s.m = n;
  s.hh = h;
  s.team = zmcdrowteam(run, n);
  resetBest(b);
  Best best{};
  best.raw = *raw;
  best.subgroups = subgroups;
  best.firstStep = true;
  if (batch.lanes && finalLanes) {
    // The lanes log every step; the steps are taken in candidate order, and
    // the median distance of the step taken last is found again from its
    // centre and scatter as that step found it.
    const StageRun last{plan.finalSteps, true};
    for (int32_t c = 0; c < plan.finalCandidates; ++c) {
      if (!addSlot(&batch, final->slot[c])) continue;
      if (runBatch(&batch, last, team) != 0) return -3;
      takeBatch(&batch, &best, b, p);
    }
    if (runBatch(&batch, last, team) != 0) return -3;
    takeBatch(&batch, &best, b, p);
    if (best.have) {
      zdcopy(p, best.raw.t, 1, s.t, 1);
      zdcopy(static_cast<int32_t>(zpacksize(p)), best.raw.S, 1, s.S, 1);
      if (select(s) != 0) return -3;
      best.raw.med = median(s);
    }
  } else {
    for (int32_t c = 0; c < plan.finalCandidates; ++c) {
      const McdCandidate& slot = final->slot[c];
      if (zismiss(slot.t[0])) continue;
      zdcopy(p, slot.t, 1, s.t, 1);
      zdcopy(static_cast<int32_t>(zpacksize(p)), slot.S, 1, s.S, 1);
      if (select(s) != 0 || concentrate(s, plan.finalSteps, &best, nullptr) != 0) return -3;
    }
  }
  if (!best.have) return -3;
  raw->med = best.raw.med;
  return 0;
}
