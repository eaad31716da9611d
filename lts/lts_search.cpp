// The subset search of the LTS fit: starting fits through p observations (all
// p-subsets when there are few, random ones otherwise), each refined by
// concentration steps and listed among the ten best; the listed candidates are
// then refined on all observations.
#include <cmath>

#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/services.h"
#include "lts/lts_fit.h"
#include "lts/toolkit.h"
#include "numeric/basic.h"

namespace {

constexpr int32_t kDefaultNrep = 500;
constexpr int32_t kSingularLimit = 4000;
constexpr double kTinyX = 1e-10;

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
};

// Residuals of b on the stage's rows, the intercept adjustment, and the hw
// smallest absolute residuals brought to the front.
void prepare(ProcCtx* ctx, LtsWork* w, const Stage& st, double* b) {
  zltsresid(w, st.X, st.nw, b, w->resid);
  zltsiadjust(ctx, w, b, w->resid, st.nw, st.hw);
  for (int32_t i = 0; i < st.nw; ++i) w->absResid[i] = std::fabs(w->resid[i]);
  zselect(st.hw, st.nw, w->absResid, w->order);
}

void gather(const LtsWork* w, const double* X, const int32_t* rows, int32_t count) {
  const int32_t q = w->p + 1;
  for (int32_t i = 0; i < count; ++i) zdcopy(q, X + static_cast<int64_t>(rows[i]) * q, 1, w->subset + static_cast<int64_t>(i) * q, 1);
}

// The C-steps of one candidate from the prepared b. False when a refit was
// singular (the candidate ends unlisted); else *q is its last objective (the
// largest double when no C-step ran).
bool csteps(ProcCtx* ctx, LtsWork* w, const Stage& st, double* b, double* q) {
  LtsBlock* o = w->block;
  const int32_t p = w->p, hw = st.hw;
  double before = 0, last = 0;  // the objectives of the two C-steps before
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
    if (k >= 1 && objective == before) break;
    before = last;
    last = objective;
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
void list(LtsWork* w, double q, const double* b) {
  const int32_t p = w->p;
  int32_t s = 0;
  while (s < kListSlots && w->listObj[s] < q) ++s;
  if (s == kListSlots) return;
  if (w->listObj[s] == q) {
    bool differs = false;
    for (int32_t t = s; t < kListSlots && w->listObj[t] == q && !differs; ++t) {
      const double* c = w->listCoef + static_cast<int64_t>(t) * p;
      for (int32_t j = 0; j < p; ++j) differs = differs || !(c[j] == b[j]);
    }
    if (!differs) return;
  }
  for (int32_t t = kListSlots - 1; t > s; --t) {
    w->listObj[t] = w->listObj[t - 1];
    zdcopy(p, w->listCoef + static_cast<int64_t>(t - 1) * p, 1, w->listCoef + static_cast<int64_t>(t) * p, 1);
  }
  w->listObj[s] = q;
  zdcopy(p, b, 1, w->listCoef + static_cast<int64_t>(s) * p, 1);
}

[[noreturn]] void subgroupsMissing() {
  hostLogNote("ERROR: DURAFIT internal error: the LTS search within subgroups is not built yet.");
  hostStepEnd(9999, 0);
}

bool tooManySingular(ProcCtx* ctx, const LtsBlock* o, int32_t p) {
  if (o->singularSubsets <= kSingularLimit) return false;
  const double share = static_cast<double>(o->singularSubsets) / static_cast<double>(o->subsetsDrawn);
  return p == 1 ? share > ctx->failRatio : share >= ctx->failRatio;
}

struct FirstStage {
  int32_t count;
  bool random;
};

FirstStage firstStage(const LtsBlock* o, int32_t n, int32_t p) {
  if (n <= allSubsetLimit(p)) return {zbinomcap(p, n), false};
  if (o->nrep > 0) return {o->nrep, true};
  const int32_t c = zbinomcap(p, n);
  if (c <= kDefaultNrep) return {c, false};
  return {kDefaultNrep, true};
}

// A starting fit through the p rows of w->combo into b. False when singular;
// with p = 1, b then keeps what it held.
bool startingFit(ProcCtx* ctx, LtsWork* w, double* b) {
  LtsBlock* o = w->block;
  const int32_t p = w->p;
  gather(w, w->X, w->combo, p);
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

}  // namespace

int32_t zltssearch(ProcCtx* ctx, LtsWork* w) {
  LtsBlock* o = w->block;
  const int32_t n = w->n, p = w->p, h = w->h;
  if (n >= 2 * o->subgroupSize) subgroupsMissing();

  // The search draws from its own copy of the run's seed.
  auto seed = static_cast<uint32_t>(ctx->seed);
  const FirstStage first = firstStage(o, n, p);
  o->randomSubsets = first.random ? 1 : 0;
  o->subsetsDrawn = o->singularSubsets = 0;

  const double missing = zmissing();
  for (int32_t i = 0; i < kListSlots * p; ++i) w->listCoef[i] = missing;
  for (int32_t s = 0; s < kListSlots; ++s) w->listObj[s] = kLargest;
  double* b = w->b;
  for (int32_t j = 0; j < p; ++j) b[j] = 0;

  const Stage stage1{w->X, n, h, o->cstep, false};
  if (!first.random) {
    for (int32_t i = 0; i < p - 1; ++i) w->combo[i] = i;
    w->combo[p - 1] = p - 2;
  }
  for (int32_t c = 0; c < first.count; ++c) {
    bool regular = false;
    for (;;) {
      if (first.random) {
        zranidx(p, n, &seed, w->combo);
      } else {
        int32_t newlast, oldlast;
        znextcomb(p, n, w->combo, &newlast, &oldlast);
      }
      ++o->subsetsDrawn;
      regular = startingFit(ctx, w, b);
      if (regular) break;
      ++o->singularSubsets;
      if (tooManySingular(ctx, o, p)) {
        hostMsgIssue(724, 260);
        return -1;
      }
      if (p == 1) {
        regular = true;  // goes on with the b it kept
        break;
      }
      if (!(first.random && c > 1)) break;  // dropped; later indices redraw instead
    }
    if (!regular) continue;
    prepare(ctx, w, stage1, b);
    double q = kLargest;
    if (csteps(ctx, w, stage1, b, &q)) list(w, q, b);
  }

  const Stage last{w->X, n, h, finalCstepLimit(n, p), true};
  int32_t candidates = n > 10000 ? 2 : o->nbest;
  if (candidates > kListSlots) candidates = kListSlots;
  w->bestObj = kLargest;
  for (int32_t j = 0; j < candidates; ++j) {
    const double* slot = w->listCoef + static_cast<int64_t>(j) * p;
    if (zismiss(slot[0])) {
      o->lastCsteps = j;
      break;
    }
    zdcopy(p, slot, 1, b, 1);
    prepare(ctx, w, last, b);
    double q = kLargest;
    csteps(ctx, w, last, b, &q);
  }
  // Some starting fit was regular but no refit of the final stage was: the
  // search found nothing to report.
  if (w->bestObj == kLargest && o->singularSubsets < o->subsetsDrawn) {
    hostMsgIssue(724, 260);
    return -1;
  }
  return 0;
}
