// The subset search of S estimation: random h-subsets fitted by least
// squares, each candidate kept only when its residuals have a smaller M
// scale than the best so far. One chi sum at the best scale rejects most
// candidates before any scale is computed: the chi sum falls as the scale
// grows, so a sum above the bound means a larger scale.
//
// With a task team the subsets are drawn in order in batches, the chi sums
// of a batch at the best scale of its start are computed in parallel (each
// candidate whole by one thread, a task's candidates together through
// blocks of rows, each sum stopped once it is above the bound), and the
// candidates are then taken in order. The best scale only falls within a
// batch, and at a smaller scale a chi sum is no smaller, so a candidate over
// the bound at the batch's scale is rejected as the serial search rejects
// it; every other one is evaluated as in the serial search, from 2^18 rows
// on with the terms of its scale steps on the team, added here in order.
// The results are those of the serial search.
#include <cmath>
#include <cstring>

#include "data/parallel/par_team.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "frame/tables/quantiles.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msgarg.h"
#include "lts/toolkit.h"
#include "mest/m_scale.h"
#include "mest/row_slices.h"
#include "numeric/constants.h"
#include "smm/s_est.h"

namespace {

constexpr double kSingularX = 1e-10;
constexpr int32_t kSingularFloor = 4000;
constexpr double kGrowth = 1.5;
// Growing a start scale by 1.5 from 1e-16 passes the largest double after
// about 1840 steps; a start that still has its chi sum above the bound then
// has residuals that are not finite.
constexpr int32_t kGrowthCap = 2000;
// Batches of the threaded search grow from this many candidates a thread to
// the largest, so that the best scale of a batch's start stays close to the
// one each candidate would be tested at.
constexpr int32_t kFirstBatch = 2;
constexpr int32_t kLastBatch = 32;

struct Search {
  ProcCtx* ctx;
  SBlock* b;
  const SSearchArgs& a;
  double bound;  // (n - p) beta
  uint32_t seed;
  ParTeam* team = nullptr;  // the threaded search's
  bool started = false;
  bool ended = false;
  double ref = 0.0;
};

void collapse(Search& s) {
  hostMsgIssue(724, msg724::kScaleCollapsed);
  if (s.a.collapseRaises) zrcmerge(s.ctx, 4);
  s.b->scaleCollapsed = 1;
}

// The rows of the next subset into the subset buffer.
void draw(Search& s) {
  const SSearchArgs& a = s.a;
  SBlock* b = s.b;
  const int32_t w = a.p + 1;
  std::memset(b->subsetRows, 0, sizeof(double) * static_cast<size_t>(a.h) * static_cast<size_t>(w));
  if (a.h == a.n) {
    std::memcpy(b->subsetRows, b->sData, sizeof(double) * static_cast<size_t>(a.n) * static_cast<size_t>(w));
  } else {
    zranidx(a.h, a.n, &s.seed, b->drawIdx);
    for (int32_t t = 0; t < a.h; ++t)
      zdcopy(w, b->sData + static_cast<int64_t>(b->drawIdx[t]) * w, 1, b->subsetRows + static_cast<int64_t>(t) * w, 1);
  }
  ++b->subsetsDrawn;
}

// Too many singular subsets, as a share of those drawn (strictly above the
// ratio for one parameter).
bool tooManySingular(const Search& s) {
  const SBlock* b = s.b;
  if (b->singularSubsets <= kSingularFloor) return false;
  const double share = static_cast<double>(b->singularSubsets) / static_cast<double>(b->subsetsDrawn);
  return s.a.p == 1 ? share > s.a.failRatio : share >= s.a.failRatio;
}

// The residuals r_i = y_i - x_i coef of rows begin..end-1 and, unless abs
// is null, their absolute values.
void residualRows(const double* rows, const double* coef, int32_t p, int32_t begin, int32_t end, double* r,
                  double* abs) {
  const double* row = rows + static_cast<int64_t>(begin) * (p + 1);
  for (int32_t i = begin; i < end; ++i, row += p + 1) {
    double fit = 0.0;
    for (int32_t j = 0; j < p; ++j) fit += row[j] * coef[j];
    r[i] = row[p] - fit;
    if (abs) abs[i] = std::fabs(r[i]);
  }
}

// The residuals of the candidate and their absolute values.
void residuals(const Search& s) {
  residualRows(s.b->sData, s.b->candidate, s.a.p, 0, s.a.n, s.b->work1, s.b->work2);
}

struct ResidualRuns {
  const Search* s;
  int32_t slices, tasks;
};

// Task t: an equal run of 4096-row slices of the candidate's residuals.
void residualTask(void* arg, int32_t t) {
  const ResidualRuns* q = static_cast<const ResidualRuns*>(arg);
  const Search& s = *q->s;
  const int32_t first = zteamrunstart(t, q->slices, q->tasks), last = zteamrunstart(t + 1, q->slices, q->tasks);
  if (last > first)
    residualRows(s.b->sData, s.b->candidate, s.a.p, zslicebegin(first), zsliceend(last - 1, s.a.n), s.b->work1,
                 nullptr);
}

// The candidate's residuals alone, on the team from 2^18 rows on.
void residualsOnly(const Search& s) {
  if (!s.team) {
    residualRows(s.b->sData, s.b->candidate, s.a.p, 0, s.a.n, s.b->work1, nullptr);
    return;
  }
  ResidualRuns q{&s, (s.a.n + kSliceRows - 1) / kSliceRows, s.team->threadCount};
  ztaskrun(s.team, q.tasks, &residualTask, &q);
}

void takeBest(Search& s, double scale) {
  zdcopy(s.a.p, s.b->candidate, 1, s.b->best, 1);
  s.ref = scale;
}

// The start scale of the first evaluated candidate: twice the median
// absolute residual, or the smallest absolute residual above the zero
// threshold when that median is below it. False when the candidate fits
// exactly (the collapse path).
bool startScale(Search& s) {
  SBlock* b = s.b;
  const int32_t n = s.a.n;
  double* abs = b->work2;
  bool positive = false;
  for (int32_t i = 0; i < n && !positive; ++i) positive = abs[i] > 0.0;
  double s0 = 0.0;
  if (positive) {
    zmedian(1, 0, n, abs, &s0);
    s0 *= 2.0;
    if (s0 < kRoundoff) {
      zshelld(1, n, abs);
      for (int32_t i = 0; i < n; ++i)
        if (abs[i] > kRoundoff) {
          s0 = abs[i];
          break;
        }
    }
  }
  // Residuals that are not finite (an overflowing candidate) give no scale.
  if (std::isnan(s0) || std::isinf(s0)) {
    collapse(s);
    s.ended = true;
    return false;
  }
  // No residual above 0, or none above the threshold with more than half at
  // 0: the candidate fits (all but negligibly) exactly.
  if (!(s0 > 0.0)) {
    if (s.a.exactWarns) {
      zwarn(s.ctx, msg724::kScaleCollapsed);
    }
    b->scaleCollapsed = 1;
    takeBest(s, 0.0);
    s.ended = true;
    return false;
  }
  s.started = true;
  s.ref = s0;
  return true;
}

// The fixed-point iteration of the scale from the reference scale.
double iterateScale(Search& s) {
  const SSearchArgs& a = s.a;
  const MScaleIter it{s.ref, static_cast<double>(a.n - a.p), a.beta, a.maxIter, a.singular, kRoundoff, false};
  // The threaded search's candidates keep the serial scale: its terms on the
  // team (into work2, free after the first start scale), summed in order.
  const MScaleResult m = s.team ? zmscaleteam(s.team, s.b->work2, *a.chi, a.c, s.b->work1, a.n, it)
                                : zmscaleiter(*a.chi, a.c, s.b->work1, a.n, it);
  if (m.collapsed) collapse(s);
  return m.scale;
}

// One candidate from its estimates in the block's candidate vector; known,
// when not null, is its chi sum at the reference scale, already computed.
void evaluate(Search& s, const double* known = nullptr) {
  const SSearchArgs& a = s.a;
  const bool first = !s.started;
  double sum;
  if (first) {
    residuals(s);
    if (!startScale(s)) return;
    sum = a.chi->chiSum(s.b->work1, a.n, s.ref, a.c);
  } else if (known) {
    residualsOnly(s);
    sum = *known;
  } else {
    // Later candidates need no absolute residuals: one pass gives the
    // residuals and their chi sum at the reference scale.
    sum = a.chi->fitSum(s.b->sData, s.b->candidate, a.n, a.p, s.ref, a.c, s.b->work1);
  }
  if (first) {
    // Only the first evaluated candidate grows its start scale until its
    // chi sum is within the bound.
    int32_t grown = 0;
    while (sum > s.bound) {
      if (++grown > kGrowthCap || !std::isfinite(s.ref)) {
        collapse(s);
        s.ended = true;
        return;
      }
      s.ref *= kGrowth;
      sum = a.chi->chiSum(s.b->work1, a.n, s.ref, a.c);
    }
  } else if (sum > s.bound) {
    return;
  }
  const double scale = iterateScale(s);
  if (first || scale < s.ref) takeBest(s, scale);
  if (s.ref < kRoundoff) {
    collapse(s);
    s.ended = true;
  } else if (s.ref < a.tolerance) {
    s.ended = true;
  }
}

enum class Drawn { kReady, kSkipped, kFailed };

// The next subset and its least-squares fit into the candidate vector.
// Skipped: a singular subset that is drawn again (the first two are given
// up, *k moving on); Failed: too many singular subsets.
Drawn drawCandidate(Search& s, int32_t* k) {
  const SSearchArgs& a = s.a;
  SBlock* b = s.b;
  draw(s);
  if (a.p >= 2) {
    if (zsubsetls(b, b->subsetRows, a.h, a.p, &s.ctx->xprodTeam) != 0) {
      ++b->singularSubsets;
      if (tooManySingular(s)) return Drawn::kFailed;
      if (*k <= 1) ++*k;
      return Drawn::kSkipped;
    }
  } else {
    const double x = b->subsetRows[0], y = b->subsetRows[1];
    if (std::fabs(x) > kSingularX) {
      b->candidate[0] = y / x;
    } else {
      ++b->singularSubsets;
      if (tooManySingular(s)) return Drawn::kFailed;
    }
  }
  return Drawn::kReady;
}

// A batch of drawn candidates: estimates, the chi sums at the batch's
// scale, and the draw counts after each one's draw (the counts the serial
// search ends with when it ends at that candidate).
struct Batch {
  const SSearchArgs* a;
  const double* rows;
  double* coef;
  double* sum;
  int32_t* drawn;
  int32_t* singular;
  double ref;
  double bound;
  int32_t count;  // candidates of the run
  int32_t per;    // candidates a task
};

// Task t of the run: the chi sums of its candidates, which go through the
// rows together (fitChis), so that a block of rows is read from memory once
// for them all. A candidate's sum does not depend on the others of its task.
void chiTask(void* arg, int32_t t) {
  const Batch* q = static_cast<const Batch*>(arg);
  const SSearchArgs& a = *q->a;
  const int32_t first = t * q->per, last = first + q->per < q->count ? first + q->per : q->count;
  a.chi->fitChis(q->rows, q->coef + static_cast<int64_t>(first) * a.p, last - first, a.n, a.p, q->ref, a.c,
                 q->bound, q->sum + first);
}

// The run's chi sums on the team, in tasks of the largest group fitChis
// takes together once every thread has one, else of four (the candidates
// the vector lanes take side by side), which the threads take as each is
// free.
void chiRun(ParTeam* team, Batch& q) {
  q.per = q.count >= kFitChisGroup * team->threadCount ? kFitChisGroup : 4;
  ztaskrunclaimed(team, (q.count + q.per - 1) / q.per, &chiTask, &q);
}

// The chi sums at the current best scale of the batch's candidates i..m-1
// that were within the bound at an earlier one, into q's sums; again takes
// them packed, from q's positions at.
void retest(const Search& s, ParTeam* team, const Batch& q, Batch& again, int32_t* at, int32_t i, int32_t m) {
  const int32_t p = s.a.p;
  int32_t k = 0;
  for (int32_t j = i; j < m; ++j) {
    if (q.sum[j] > s.bound) continue;
    std::memcpy(again.coef + static_cast<int64_t>(k) * p, q.coef + static_cast<int64_t>(j) * p,
                sizeof(double) * static_cast<size_t>(p));
    at[k++] = j;
  }
  again.count = k;
  again.ref = s.ref;
  chiRun(team, again);
  for (int32_t t = 0; t < k; ++t) q.sum[at[t]] = again.sum[t];
}

int32_t tooManyFailed(const Search& s) {
  hostMsgIssue(724, s.a.tooManyMessage);
  return -1;
}

int32_t serialSearch(Search& s) {
  for (int32_t k = 0; k < s.a.candidates && !s.ended;) {
    const Drawn d = drawCandidate(s, &k);
    if (d == Drawn::kFailed) return tooManyFailed(s);
    if (d == Drawn::kSkipped) continue;
    evaluate(s);
    ++k;
  }
  return 0;
}

int32_t teamSearch(Search& s, ParTeam* team) {
  const SSearchArgs& a = s.a;
  SBlock* b = s.b;
  const int32_t largest = kLastBatch * team->threadCount;
  Batch q{&a, b->sData, nullptr, nullptr, nullptr, nullptr, 0.0, s.bound, 0, 0};
  q.coef = static_cast<double*>(zpoolneed(s.ctx, b->pool, 8 * static_cast<int64_t>(largest) * a.p, kPoolWorkZeroed));
  q.sum = static_cast<double*>(zpoolneed(s.ctx, b->pool, 8 * static_cast<int64_t>(largest), kPoolWorkZeroed));
  q.drawn = static_cast<int32_t*>(zpoolneed(s.ctx, b->pool, 4 * static_cast<int64_t>(largest), kPoolWorkZeroed));
  q.singular = static_cast<int32_t*>(zpoolneed(s.ctx, b->pool, 4 * static_cast<int64_t>(largest), kPoolWorkZeroed));
  const size_t coefBytes = sizeof(double) * static_cast<size_t>(a.p);
  Batch again = q;
  again.coef = static_cast<double*>(zpoolneed(s.ctx, b->pool, 8 * static_cast<int64_t>(largest) * a.p, kPoolWorkZeroed));
  again.sum = static_cast<double*>(zpoolneed(s.ctx, b->pool, 8 * static_cast<int64_t>(largest), kPoolWorkZeroed));
  auto* at = static_cast<int32_t*>(zpoolneed(s.ctx, b->pool, 4 * static_cast<int64_t>(largest), kPoolWorkZeroed));
  int32_t size = kFirstBatch * team->threadCount;
  for (int32_t k = 0; k < a.candidates && !s.ended; size = size * 2 < largest ? size * 2 : largest) {
    int32_t m = 0;
    bool failed = false;
    while (m < size && k < a.candidates) {
      const Drawn d = drawCandidate(s, &k);
      if (d == Drawn::kFailed) {
        failed = true;
        break;
      }
      if (d == Drawn::kSkipped) continue;
      std::memcpy(q.coef + static_cast<int64_t>(m) * a.p, b->candidate, coefBytes);
      q.drawn[m] = b->subsetsDrawn;
      q.singular[m] = b->singularSubsets;
      ++m;
      ++k;
    }
    int32_t i = 0;
    if (!s.started && m > 0) {
      std::memcpy(b->candidate, q.coef, coefBytes);
      evaluate(s);
      i = 1;
    }
    if (i < m && !s.ended) {
      Batch part = q;
      part.coef += static_cast<int64_t>(i) * a.p;
      part.sum += i;
      part.ref = s.ref;
      part.count = m - i;
      chiRun(team, part);
    }
    // Each candidate taken has its chi sum at the current best scale: after
    // the best scale fell, the candidates still within the bound are tested
    // again, together on the team.
    double tested = s.ref;
    for (; i < m && !s.ended; ++i) {
      if (q.sum[i] > s.bound) continue;
      if (s.ref != tested) {
        retest(s, team, q, again, at, i, m);
        tested = s.ref;
        if (q.sum[i] > s.bound) continue;
      }
      std::memcpy(b->candidate, q.coef + static_cast<int64_t>(i) * a.p, coefBytes);
      evaluate(s, q.sum + i);
    }
    if (s.ended) {
      b->subsetsDrawn = q.drawn[i - 1];
      b->singularSubsets = q.singular[i - 1];
    } else if (failed) {
      return tooManyFailed(s);
    }
  }
  return 0;
}

}  // namespace

int32_t zssearch(ProcCtx* ctx, SBlock* b, const SSearchArgs& a, double* scale) {
  Search s{ctx, b, a, static_cast<double>(a.n - a.p) * a.beta, a.seed};
  std::memset(b->best, 0, sizeof(double) * static_cast<size_t>(a.p));
  std::memset(b->candidate, 0, sizeof(double) * static_cast<size_t>(a.p));
  ParTeam* team = &ctx->taskTeam;
  const bool threaded = a.candidates > 1 && zteamuse(team, static_cast<double>(a.n) * a.p);
  if (threaded && zmscaleonteam(team, a.n)) s.team = team;
  if ((threaded ? teamSearch(s, team) : serialSearch(s)) != 0) return -1;
  *scale = s.ref;
  return 0;
}
