// The subset search of the LTS start: candidate p-subsets (all, or random
// ones within random subgroups when there are many observations) improved
// by concentration steps, the best kept in sorted lists, refined on the
// merged subgroups and finally on all observations. The stages are the LTS
// fit's (lts/lts_search.h) under the start's own rules; the set-up of the
// candidates and subgroups is the start's.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/lifecycle/lifecycle.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "lts/lts_fit.h"
#include "lts/lts_search.h"
#include "lts/toolkit.h"
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/svd.h"
#include "smm/mm_lts.h"

namespace {

constexpr double kSingularValue = kRoundoff1000;

// All-subsets limits of the candidate rule by p = 1 .. 6 (0 from 7 on).
int32_t allSubsetsLimit(int32_t p) {
  constexpr int32_t kLimits[] = {500, 50, 22, 17, 15, 14};
  return p >= 1 && p <= 6 ? kLimits[p - 1] : 0;
}

// Empty slots: missing coefficients under an objective above every other,
// so that an offer stops at the first of them.
void clearList(LtsCandidates& l, int32_t p) {
  const double miss = zmissing();
  for (int32_t e = 0; e < kListSlots; ++e) {
    for (int32_t k = 0; k < p; ++k) l.coef[e * p + k] = miss;
    l.obj[e] = HUGE_VAL;
  }
}

// The intercept moves in the final stage alone, and only for fewer than
// 10000 observations.
void adjustFinal(ProcCtx* ctx, LtsWork* w, const LtsStage& st, double* b, double* r);

// Two C-steps a candidate before the merged and the final stages; every
// refit counts toward the failure share; a redraw starts afresh; an offer
// equal to any slot of its objective is a duplicate.
constexpr LtsRules kStartRules{true, true, true, true, &adjustFinal, nullptr};
constexpr int32_t kFirstSteps = 2;
constexpr int32_t kMergedSteps = 5;

class Search {
 public:
  explicit Search(LtsStart* s) : s_(s), p_(s->p), q_(s->p + 1) {}
  int32_t run();

 private:
  LtsStart* s_;
  int32_t p_, q_;
  uint32_t seed_ = 0;
  LtsWork w_{};

  void work();
  int32_t stages();
  int32_t finalStage(LtsBatch* batch);
  int32_t exactFitCheck(int32_t groups, int32_t n2);
};

// The search's view of the start's arrays: the C-step rows also take the
// starting fits' p rows, and they and the block's work rows hold h rows.
void Search::work() {
  LtsStart* s = s_;
  w_.block = s->b;
  w_.X = s->x;
  w_.n = s->n;
  w_.p = p_;
  w_.h = s->h;
  w_.factor = s->factor;
  w_.resid = s->resid;
  w_.absResid = s->absResid;
  w_.order = s->idx;
  w_.front = s->rowsSel;
  w_.combo = s->comb;
  w_.subset = s->cstepRows;
  w_.b = s->cand;
  w_.scratchRows = s->h;
  w_.bestObj = kLargest;
  w_.rules = &kStartRules;
  w_.owner = s;
  s->b->bestCoef = s->best;
  s->b->bestSubset = nullptr;
}

// Whether one subgroup's regressors lie on a hyperplane (the first n2
// entries of the member list hold the members of all subgroups).
int32_t Search::exactFitCheck(int32_t groups, int32_t n2) {
  ProcCtx* ctx = s_->ctx;
  ctx->oncePerRun = 0;
  int32_t z = 0;
  for (int32_t g = 0; g < groups; ++g) z = zimax(z, s_->sizes[g]);
  const int64_t bytes = 8 * (static_cast<int64_t>(p_) * p_ + 2 * p_ + static_cast<int64_t>(z) * p_);
  auto* work = static_cast<double*>(zpoolneed(ctx, s_->b->pool, bytes, kPoolWorkZeroed));
  double* v = work;
  double* sv = work + p_ * p_;
  double* e = sv + p_;
  double* a = e + p_;
  const int32_t stride = std::max(s_->b->nsubgroups * s_->b->subgroupSize, n2);  // as drawn
  for (int32_t g = 0; g < groups; ++g) {
    int32_t m = 0;
    for (int32_t t = 0; t < n2; ++t) {
      if (s_->members[stride + t] != g) continue;
      std::memcpy(a + static_cast<int64_t>(m) * p_, s_->x + static_cast<int64_t>(s_->members[t]) * q_,
                  sizeof(double) * p_);
      ++m;
    }
    if (zsvd(m, p_, a, v, sv, e) == 0 && sv[p_ - 1] < kSingularValue) {
      hostMsgIssue(724, msg724::kLtsStartSubgroupSingular);
      return -1;
    }
  }
  return 0;
}

int32_t Search::run() {
  work();
  const int32_t rc = stages();
  s_->b->bestCoef = nullptr;
  if (rc == kLtsSearchSingular) hostMsgIssue(724, msg724::kLtsStartSingular);
  return rc == 0 ? 0 : -1;
}

// 0, kLtsSearchSingular, or -1 after its own message.
int32_t Search::stages() {
  ProcCtx* ctx = s_->ctx;
  LtsBlock* b = s_->b;
  const int32_t n = s_->n, h = s_->h, G = b->nsubgroups, S = b->subgroupSize;
  const double hn = static_cast<double>(h) / n;
  clearList(s_->final, p_);
  std::memset(s_->best, 0, sizeof(double) * p_);
  seed_ = static_cast<uint32_t>(ctx->seed);

  if (n < 2 * S) {
    bool random = true;
    int32_t count;
    if (n <= allSubsetsLimit(p_)) {
      random = false;
      count = zbinomcap(p_, n);
    } else if (b->nrep > 0) {
      count = b->nrep;
    } else {
      const int32_t c = zbinomcap(p_, n);
      if (c <= 500) {
        random = false;
        count = c;
      } else {
        count = 500;
      }
    }
    b->randomSubsets = random ? 1 : 0;
    for (int32_t k = 0; k < p_; ++k) s_->comb[k] = k;
    s_->comb[p_ - 1] = p_ - 2;
    LtsBatch batch = zltsbatch(ctx, &w_, n);
    const LtsStage first{s_->x, n, h, kFirstSteps, false, false, false};
    const int32_t rc = zltsfirststage(ctx, &w_, first, count, random, &seed_, &s_->final, &batch);
    if (rc != 0) return rc;
    return finalStage(&batch);
  }
  s_->subgroupsUsed = true;
  const int32_t groups = zltssubgroups(n, S, G, s_->sizes);
  const int32_t rTotal = b->nrep > 0 ? b->nrep : 500;
  const int32_t r = static_cast<int32_t>(std::trunc(static_cast<double>(rTotal) / groups));
  int32_t n2 = 0;
  for (int32_t g = 0; g < G; ++g) {
    const int32_t c = zbinomcap(p_, s_->sizes[g]);
    s_->counts[g] = c < r ? c : r;
    n2 += s_->sizes[g];
  }
  // The list holds what was drawn: with two to four subgroups that may be
  // more than G·S.
  const int32_t stride = std::max(G * S, n2);
  zsubgroups(n, groups, s_->sizes, &seed_, s_->members, stride);

  if (groups >= 2 && ctx->oncePerRun && exactFitCheck(groups, n2) != 0) return -1;

  // Stage 1: random p-subsets of each subgroup.
  LtsBatch batch = zltsbatch(ctx, &w_, n2);
  seed_ = static_cast<uint32_t>(ctx->seed);
  const int32_t h1 = static_cast<int32_t>(std::trunc(s_->sizes[0] * hn));
  for (int32_t g = 0; g < groups; ++g) {
    clearList(s_->groups[g], p_);
    int32_t m = 0;
    for (int32_t t = 0; t < n2; ++t)
      if (s_->members[stride + t] == g)
        std::memcpy(s_->groupRows + static_cast<int64_t>(m++) * q_, s_->x + static_cast<int64_t>(s_->members[t]) * q_,
                    sizeof(double) * q_);
    const LtsStage first{s_->groupRows, m, h1, kFirstSteps, false, true, false};
    const int32_t rc = zltsfirststage(ctx, &w_, first, s_->counts[g], true, &seed_, &s_->groups[g], &batch);
    if (rc != 0) return rc;
  }

  // Stage 2: each subgroup's best on the merged subgroups.
  for (int32_t t = 0; t < n2; ++t)
    zdcopy(q_, s_->x + static_cast<int64_t>(s_->members[t]) * q_, 1, s_->groupRows + static_cast<int64_t>(t) * q_, 1);
  const int32_t h2 = static_cast<int32_t>(std::trunc(n2 * hn));
  const LtsStage merged{s_->groupRows, n2, h2, kMergedSteps, false, false, false};
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t count = s_->counts[g] < kListSlots ? s_->counts[g] : kListSlots;
    const int32_t rc = zltsrefine(ctx, &w_, merged, &s_->groups[g], count, &s_->final, &batch);
    if (rc != 0) return rc;
  }
  return finalStage(&batch);
}

// The final stage: the final list on all observations.
int32_t Search::finalStage(LtsBatch* batch) {
  const int32_t n = s_->n;
  const int32_t count = s_->subgroupsUsed && n > 10000 ? 1 : kListSlots;
  const LtsStage last{s_->x, n, s_->h, zltsfinalsteps(static_cast<int64_t>(n) * p_), true, false, false};
  w_.bestObj = kLargest;
  return zltsrefine(s_->ctx, &w_, last, &s_->final, count, nullptr, batch);
}

void adjustFinal(ProcCtx*, LtsWork* w, const LtsStage& st, double* b, double* r) {
  auto* s = static_cast<LtsStart*>(w->owner);
  if (st.final && s->intercept && s->n < 10000) zltsadjust(s, b, r);
}

}  // namespace

int32_t zltsfinalsteps(int64_t np) {
  if (np <= 100000) return 10;
  if (np <= 500000) return static_cast<int32_t>(6 - np / 100000);
  if (np <= 1000000) return static_cast<int32_t>(11 - np / 100000);
  return 1;
}

int32_t zltssubgroups(int32_t n, int32_t S, int32_t G, int32_t* sizes) {
  const int32_t groups = static_cast<int32_t>(std::fmin(std::trunc(static_cast<double>(n) / S), G));
  for (int32_t g = 0; g < G; ++g) sizes[g] = 0;
  if (groups == 2) {
    sizes[0] = n / 2;
    sizes[1] = n - n / 2;
  } else if (groups == 3) {
    const int32_t q = n / 3;
    sizes[0] = q;
    sizes[1] = n % 3 == 0 ? q : q + 1;
    sizes[2] = n % 3 == 0 ? q : n - 2 * q - 1;
  } else if (groups == 4 && n < 5 * S) {
    const int32_t q = n / 4;
    if (n % 4 == 0) {
      for (int32_t g = 0; g < 4; ++g) sizes[g] = q;
    } else {
      const int32_t t = (n - 2 * q - 1) / 2;
      sizes[0] = q;
      sizes[1] = q + 1;
      sizes[2] = t;
      sizes[3] = n - 2 * q - 1 - t;
    }
  } else {
    for (int32_t g = 0; g < groups; ++g) sizes[g] = S;
  }
  return groups;
}

int32_t zltsstartsearch(LtsStart* s) {
  Search search(s);
  return search.run();
}
