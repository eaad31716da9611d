// The subset search of the LTS start: candidate p-subsets (all, or random
// ones within random subgroups when there are many observations) improved
// by concentration steps, the best kept in sorted lists, refined on the
// merged subgroups and finally on all observations.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "frame/lifecycle/lifecycle.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "lts/toolkit.h"
#include "numeric/basic.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/svd.h"
#include "smm/mm_lts.h"

namespace {

constexpr double kSingularValue = kRoundoff1000;
constexpr double kOneRowSingular = 1e-10;
constexpr int32_t kManySingular = 4000;

enum Stage { kStageA, kStage1, kStage2, kStageFinal };

// All-subsets limits of the candidate rule by p = 1 .. 6 (0 from 7 on).
int32_t allSubsetsLimit(int32_t p) {
  constexpr int32_t kLimits[] = {500, 50, 22, 17, 15, 14};
  return p >= 1 && p <= 6 ? kLimits[p - 1] : 0;
}

void clearList(LtsList& l, int32_t p) {
  const double miss = zmissing();
  for (int32_t e = 0; e < kLtsListSize; ++e) {
    for (int32_t k = 0; k < p; ++k) l.coef[e * p + k] = miss;
    l.obj[e] = miss;
  }
}

bool filled(const LtsList& l, int32_t e, int32_t p) { return !zismiss(l.coef[e * p]); }

struct Group {
  Stage stage;
  const double* rows;  // N rows of p + 1
  int32_t nRows;
  int32_t cover;
  int32_t steps;
  LtsList* list;       // the list its candidates are offered to; null in the final stage
};

class Search {
 public:
  explicit Search(LtsStart* s) : s_(s), p_(s->p), q_(s->p + 1) {}
  int32_t run();

 private:
  LtsStart* s_;
  int32_t p_, q_;
  uint32_t seed_ = 0;
  double bestObj_ = DBL_MAX;
  int32_t failed_ = 0;  // -1 once a failure message was issued

  void residuals(const Group& g, const double* b);
  double select(const Group& g);
  int32_t fit(const double* rows, int32_t nrows);
  bool tooMany(int64_t singular, int64_t fits);
  int32_t subsetFit(const Group& g, int32_t mode, int32_t* comb);
  bool concentrate(const Group& g, double* b, double* q);
  void runGroup(const Group& g, int32_t count, int32_t mode, const LtsList* from);
  int32_t exactFitCheck(int32_t groups, int32_t n2);
};

void Search::residuals(const Group& g, const double* b) {
  for (int32_t i = 0; i < g.nRows; ++i) {
    const double* row = g.rows + static_cast<int64_t>(i) * q_;
    double fit = 0.0;
    for (int32_t k = 0; k < p_; ++k) fit += b[k] * row[k];
    s_->resid[i] = row[p_] - fit;
  }
}

// The cover rows of smallest absolute residual into rowsSel; their sum of
// squares.
double Search::select(const Group& g) {
  for (int32_t i = 0; i < g.nRows; ++i) s_->absResid[i] = std::fabs(s_->resid[i]);
  if (g.cover < g.nRows) zselect(g.cover, g.nRows, s_->absResid, s_->idx);
  else
    for (int32_t i = 0; i < g.nRows; ++i) s_->idx[i] = i;
  double q = 0.0;
  for (int32_t t = 0; t < g.cover; ++t) {
    s_->rowsSel[t] = s_->idx[t];
    const double r = s_->resid[s_->idx[t]];
    q += r * r;
  }
  return q;
}

// Least squares of the rows; 0, or non-zero when singular. The coefficients
// are in the block's coefficient array (s_->cur).
int32_t Search::fit(const double* rows, int32_t nrows) {
  return zsubsetls(s_->b, rows, nrows, p_, &s_->ctx->xprodTeam);
}

bool Search::tooMany(int64_t singular, int64_t fits) {
  if (singular <= kManySingular || fits <= 0) return false;
  const double share = static_cast<double>(singular) / static_cast<double>(fits);
  const double ratio = s_->ctx->failRatio;
  if (p_ >= 2 ? share >= ratio : share > ratio) {
    hostMsgIssue(724, msg724::kLtsStartSingular);
    failed_ = -1;
    return true;
  }
  return false;
}

// The start of a candidate: 1 fitted, 0 given up, -1 stop the search.
int32_t Search::subsetFit(const Group& g, int32_t mode, int32_t* comb) {
  LtsBlock* b = s_->b;
  if (mode == 0) {
    int32_t newlast = 0, oldlast = 0;
    znextcomb(p_, g.nRows, comb, &newlast, &oldlast);
    std::memcpy(s_->draw, comb, sizeof(int32_t) * p_);
  } else {
    zranidx(p_, g.nRows, &seed_, s_->draw);
  }
  std::memset(s_->subset, 0, sizeof(double) * p_ * q_);
  for (int32_t k = 0; k < p_; ++k)
    std::memcpy(s_->subset + k * q_, g.rows + static_cast<int64_t>(s_->draw[k]) * q_, sizeof(double) * q_);
  ++b->subsetsDrawn;
  bool singular;
  if (p_ == 1) {
    const double x = s_->subset[0];
    singular = std::fabs(x) <= kOneRowSingular;
    if (!singular) s_->cur[0] = s_->subset[1] / x;
  } else {
    singular = fit(s_->subset, p_) != 0;
  }
  if (!singular) return 1;
  ++s_->singular;
  if (tooMany(s_->singular, b->subsetsDrawn)) return -1;
  // With one parameter the candidate goes on from the coefficient it has.
  if (p_ == 1) return 1;
  return 0;
}

// The concentration steps of one candidate from b; false when a step's fit
// was singular (the candidate ends without an objective).
bool Search::concentrate(const Group& g, double* b, double* q) {
  const bool adjust = g.stage == kStageFinal && s_->intercept && s_->n < 10000;
  residuals(g, b);
  if (adjust) zltsadjust(s_, b, s_->resid);
  select(g);
  double q1 = 0.0, q2 = 0.0;
  for (int32_t step = 0;;) {
    zshelli(1, g.cover, s_->rowsSel);
    for (int32_t t = 0; t < g.cover; ++t)
      std::memcpy(s_->cstepRows + static_cast<int64_t>(t) * q_, g.rows + static_cast<int64_t>(s_->rowsSel[t]) * q_,
                  sizeof(double) * q_);
    ++s_->cstepFits;
    if (fit(s_->cstepRows, g.cover) != 0) {
      // Counted apart from the subset fits: a stage that redraws after each
      // one must still end when nearly every refit is singular.
      ++s_->cstepSingular;
      tooMany(s_->cstepSingular, s_->cstepFits);
      return false;
    }
    std::memcpy(b, s_->cur, sizeof(double) * p_);
    residuals(g, b);
    if (adjust) zltsadjust(s_, b, s_->resid);
    const double qs = select(g);
    *q = qs;
    if (step > 0 && qs == q2) break;
    if (g.stage == kStageFinal && qs < bestObj_) {
      bestObj_ = qs;
      std::memcpy(s_->best, b, sizeof(double) * p_);
    }
    q2 = q1;
    q1 = qs;
    if (++step == g.steps) break;
  }
  return true;
}

void Search::runGroup(const Group& g, int32_t count, int32_t mode, const LtsList* from) {
  double* coef = s_->cand;
  int32_t* cmb = s_->comb;
  for (int32_t k = 0; k < p_; ++k) cmb[k] = k;
  if (p_ >= 1) cmb[p_ - 1] = p_ - 2;
  for (int32_t c = 0; c < count && failed_ == 0; ++c) {
    if (from) {
      if (!filled(*from, c, p_)) break;
      std::memcpy(coef, from->coef + c * p_, sizeof(double) * p_);
      double q = 0.0;
      if (concentrate(g, coef, &q) && g.list) zltsoffer(*g.list, coef, q, p_);
      continue;
    }
    for (;;) {
      const int32_t r = subsetFit(g, mode, cmb);
      if (r < 0) return;
      const bool redraw = mode == 1 && c >= 2;
      if (r == 0) {
        if (redraw) continue;
        break;
      }
      std::memcpy(coef, s_->cur, sizeof(double) * p_);
      double q = 0.0;
      if (concentrate(g, coef, &q)) {
        if (g.list) zltsoffer(*g.list, coef, q, p_);
        break;
      }
      if (failed_) return;
      // A singular concentration step: stage 1 redraws from the third
      // candidate on, otherwise the candidate is given up.
      if (!(g.stage == kStage1 && c >= 2)) break;
    }
  }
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
  ProcCtx* ctx = s_->ctx;
  LtsBlock* b = s_->b;
  const int32_t n = s_->n, h = s_->h, G = b->nsubgroups, S = b->subgroupSize;
  const double hn = static_cast<double>(h) / n;
  clearList(s_->final, p_);
  std::memset(s_->best, 0, sizeof(double) * p_);
  seed_ = static_cast<uint32_t>(ctx->seed);

  if (n < 2 * S) {
    int32_t mode = 1, count;
    if (n <= allSubsetsLimit(p_)) {
      mode = 0;
      count = zbinomcap(p_, n);
    } else if (b->nrep > 0) {
      count = b->nrep;
    } else {
      const int32_t c = zbinomcap(p_, n);
      if (c <= 500) {
        mode = 0;
        count = c;
      } else {
        count = 500;
      }
    }
    b->randomSubsets = mode;
    seed_ = static_cast<uint32_t>(ctx->seed);
    runGroup(Group{kStageA, s_->x, n, h, 2, &s_->final}, count, mode, nullptr);
    if (failed_) return -1;
  } else {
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

    // Stage 1: random p-subsets of each subgroup, two steps each.
    seed_ = static_cast<uint32_t>(ctx->seed);
    const int32_t h1 = static_cast<int32_t>(std::trunc(s_->sizes[0] * hn));
    for (int32_t g = 0; g < groups && !failed_; ++g) {
      clearList(s_->groups[g], p_);
      int32_t m = 0;
      for (int32_t t = 0; t < n2; ++t)
        if (s_->members[stride + t] == g)
          std::memcpy(s_->groupRows + static_cast<int64_t>(m++) * q_, s_->x + static_cast<int64_t>(s_->members[t]) * q_,
                      sizeof(double) * q_);
      runGroup(Group{kStage1, s_->groupRows, m, h1, 2, &s_->groups[g]}, s_->counts[g], 1, nullptr);
    }
    if (failed_) return -1;

    // Stage 2: each subgroup's best on the merged subgroups, five steps.
    for (int32_t t = 0; t < n2; ++t)
      zdcopy(q_, s_->x + static_cast<int64_t>(s_->members[t]) * q_, 1, s_->groupRows + static_cast<int64_t>(t) * q_, 1);
    const int32_t h2 = static_cast<int32_t>(std::trunc(n2 * hn));
    for (int32_t g = 0; g < groups && !failed_; ++g) {
      const int32_t count = s_->counts[g] < kLtsListSize ? s_->counts[g] : kLtsListSize;
      runGroup(Group{kStage2, s_->groupRows, n2, h2, 5, &s_->final}, count, 1, &s_->groups[g]);
    }
    if (failed_) return -1;
  }

  // Final stage: the final list on all observations.
  int32_t count = kLtsListSize;
  if (s_->subgroupsUsed && n > 10000) count = 1;
  const int32_t steps = zltsfinalsteps(static_cast<int64_t>(n) * p_);
  runGroup(Group{kStageFinal, s_->x, n, h, steps, nullptr}, count, 1, &s_->final);
  return failed_;
}

}  // namespace

// Inserts (b, q) in order; an entry of equal objective and equal
// coefficients makes it a duplicate.
void zltsoffer(LtsList& l, const double* b, double q, int32_t p) {
  int32_t k = 0;
  while (k < kLtsListSize && filled(l, k, p) && l.obj[k] < q) ++k;
  if (k == kLtsListSize) return;
  if (filled(l, k, p) && l.obj[k] == q) {
    bool duplicate = false;
    for (int32_t e = k; e < kLtsListSize && filled(l, e, p) && l.obj[e] == q && !duplicate; ++e) {
      bool same = true;
      for (int32_t j = 0; j < p && same; ++j) same = !zismiss(l.coef[e * p + j]) && l.coef[e * p + j] == b[j];
      duplicate = same;
    }
    if (duplicate) return;
  }
  for (int32_t e = kLtsListSize - 1; e > k; --e) {
    std::memcpy(l.coef + e * p, l.coef + (e - 1) * p, sizeof(double) * p);
    l.obj[e] = l.obj[e - 1];
  }
  std::memcpy(l.coef + k * p, b, sizeof(double) * p);
  l.obj[k] = q;
}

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
