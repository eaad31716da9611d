// zinitlts: the default start of MM estimation, a least trimmed squares fit
// of the response on the non-aliased design columns found by the subset
// search of the LTS start, on the standardised design scale.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/msg_send.h"
#include "frame/pool_need.h"
#include "frame/tables/factoid.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/pool.h"
#include "host/strings.h"
#include "lts/toolkit.h"
#include "mest/m_rows.h"
#include "mest/row_slices.h"
#include "model/model_desc.h"
#include "model/row/design_row.h"
#include "numeric/constants.h"
#include "numeric/packed_size.h"
#include "smm/mm.h"
#include "smm/mm_lts.h"

namespace {

constexpr char kTemplate[] = "Vorn.Durafit.InitLTSProfile";
constexpr char kName[] = "InitLTSProfile";

// Consistency factors by the 1/40 steps of h/n above 1/2.
constexpr double kFactors[] = {2.6477, 2.5092, 2.3826, 2.2662, 2.1587, 2.0589,
                               1.966,  1.879,  1.7973, 1.7203, 1.6473};

void dropPool(LtsBlock* b) {
  if (b->pool) hostPoolDestroy(b->pool);
  b->pool = nullptr;
}

void* block(ProcCtx* ctx, int64_t bytes) { return zpoolneed(ctx, ctx->ltsBlock->pool, bytes, kPoolWorkZeroed); }

// The four work blocks, laid out as the search uses them.
void workBlocks(LtsStart* s) {
  ProcCtx* ctx = s->ctx;
  LtsBlock* b = s->b;
  const int64_t n = s->n, p = s->p, q = p + 1, G = b->nsubgroups, S = b->subgroupSize;
  const int64_t xp = zpacksize(q);
  // The rows of a subgroup or of the merged subgroups are at most G·S, and
  // the rows of a concentration step at most h: the blocks hold what the
  // search uses rather than three and two whole copies of X.
  // Two to four subgroups share all n rows and may together hold more than
  // G·S of them, so the subgroup rows and the member list are sized by n.
  const int64_t groupRows = n < 2 * S ? 0 : std::max<int64_t>(std::min(n, G * S), n);
  const int64_t h = s->h;
  double* d1 =
      static_cast<double*>(block(ctx, 8 * ((n + groupRows + h + p) * q + 13 * p + xp + 10 * p * G) + 32));
  double* d2 = static_cast<double*>(block(ctx, 8 * (6 * n + h * q + 13 * p + 20 * G) + 32));
  int32_t* i3 = static_cast<int32_t*>(block(ctx, 4 * (5 * n + 2 * S + 12 * G + 2 * std::max(G * S, n)) + 16));
  double* d4 = static_cast<double*>(block(ctx, 8 * (3 * n)));

  s->x = d1;
  d1 += n * q;
  s->best = d1;
  d1 += p;
  s->cand = d1;
  d1 += p;
  b->xprod = d1;
  d1 += xp;
  s->groupRows = d1;
  d1 += groupRows * q;
  s->cstepRows = d1;
  d1 += h * q;
  s->final.coef = d1;
  d1 += 10 * p;
  s->groups = s->groupStore;
  for (int64_t g = 0; g < G; ++g) {
    s->groups[g].coef = d1;
    d1 += 10 * p;
  }

  b->rowWork = d2;
  d2 += h * q + p;
  b->coef = d2;
  d2 += p;
  s->resid = d2;
  d2 += n;
  s->absResid = d2;
  d2 += n;
  b->winWork = d2;
  d2 += 2 * n + 1;
  s->window = d2;
  d2 += n;
  s->final.obj = d2;
  d2 += 10;
  for (int64_t g = 0; g < G; ++g) {
    s->groups[g].obj = d2;
    d2 += 10;
  }

  s->idx = i3;
  s->rowsSel = i3 + n;
  s->comb = i3 + 2 * n;
  b->pivots = i3 + 3 * n;
  s->sizes = i3 + 3 * n + p;
  s->counts = s->sizes + G;
  s->members = s->counts + G;

  s->loc = d4;
  s->sorted = d4 + n + 2;
}

// X: sqrt(f) times the non-aliased standardised design values in parameter
// order, then sqrt(f) (y - offset); in the fit's slices when it has them.
void buildRows(LtsStart* s) {
  ProcCtx* ctx = s->ctx;
  MFit f{};
  f.p = ctx->designCtx->model->colCount;
  f.n = s->n;
  f.designRow = zmdesignrow;
  const int32_t q = s->p + 1;
  NoSums none;
  zrowpass(ctx, &f, nullptr, &none, [&](const WlsSystem&, NoSums*, int32_t i, const double* x, const MObs& o) {
    double f2 = 1.0;
    if (ctx->nWeightVars > 0) f2 *= o.weight;
    if (ctx->nFreqVars > 0) f2 *= o.freq;
    const double w = std::sqrt(f2);
    double* row = s->x + static_cast<int64_t>(i) * q;
    for (int32_t j = 0; j < f.p; ++j) {
      const int32_t k = ctx->parmMap[j];
      if (k >= 0 && k < s->p) row[k] = w * x[j];
    }
    row[s->p] = w * (o.y - o.offset);
  });
}

int32_t coverage(ProcCtx* ctx, int32_t n, int32_t p) {
  const int32_t hMax = (3 * n + p + 1) / 4, hMin = n / 2 + 1;
  const int32_t given = ctx->ltsH;
  if (given == 0) return hMax;
  if (given >= hMin && given <= hMax) return given;
  zwarn(ctx, msg724::kCoverageReplaced, {msgInt(hMin), msgInt(hMax)});
  return given < hMin ? hMin : hMax;
}

void profile(LtsStart* s, double breakdown) {
  ProcCtx* ctx = s->ctx;
  LtsBlock* b = s->b;
  b->outManager = ctx->outManager;
  b->factoid = zfactoidcreate(b->outManager, kTemplate, kName, 220);
  const int32_t values[] = {s->n, s->h, s->p};
  for (int32_t k = 0; k < 3; ++k) zfactoidentry(b->factoid, 111 + k, attrInt(akValue, values[k]));
  zfactoiddouble(b->factoid, 114, 4, breakdown / 100.0);
  zchecked(zmsgsend(b->factoid, nullptr, omFinish, 0, nullptr));
}

// The univariate LTS location of the responses (p = 1 with an intercept and
// no case weights).
double location(LtsStart* s) {
  const int32_t n = s->n;
  double* v = s->sorted;
  bool plain = true;
  for (int32_t i = 0; i < n; ++i) {
    v[i] = s->x[2 * static_cast<int64_t>(i) + 1];
    plain = plain && !std::isnan(v[i]);
  }
  // Equal values are the same bits but for 0 and -0, whose order Shell's
  // gaps fix: a faster sort gives the same array unless both are there.
  if (plain) {
    zsortdteam(&s->ctx->taskTeam, n, v, s->window);
    const double* lo = std::lower_bound(v, v + n, 0.0);
    const double* hi = std::upper_bound(lo, static_cast<const double*>(v + n), 0.0);
    const auto negative = std::count_if(lo, hi, [](double z) { return std::signbit(z); });
    plain = negative == 0 || negative == hi - lo;
  }
  if (!plain) {
    for (int32_t i = 0; i < n; ++i) v[i] = s->x[2 * static_cast<int64_t>(i) + 1];
    zshelld(1, n, v);
  }
  double scale = 0.0;
  int32_t start = 0;
  zltsuniv(s->b, s->factor, s->sorted, s->loc, &scale, s->h, s->n, &start, &s->ctx->winTeam);
  return s->loc[0];
}

}  // namespace

double zltsfactor(int32_t h, int32_t n) {
  int32_t k = static_cast<int32_t>((static_cast<double>(h) / n - 0.5) * 40.0 + 0.5);
  if (k > 10) k = 10;
  if (k < 0) k = 0;
  return kFactors[k];
}

int32_t zinitlts(ProcCtx* ctx) {
  LtsBlock* b = ctx->ltsBlock;
  const MmBlock* mm = ctx->mmBlock;
  b->nrep = mm->ltsNrep;
  b->cstep = mm->ltsCstep;
  b->nsubgroups = mm->ltsNsubgroups;
  b->subgroupSize = mm->ltsSubgroupSize;
  b->nbest = mm->ltsNbest;
  b->pivotTol = kRoundoff1000;
  b->subsetsDrawn = 0;
  b->singularSubsets = 0;
  b->randomSubsets = 1;

  const int32_t n = ctx->nObsUsed, p = ctx->parmRank;
  if (n <= 2 * p) {
    hostMsgIssue(724, msg724::kLtsStartTooFewObs, {msgInt(p), msgInt(n)});
    dropPool(b);
    return -1;
  }
  if (p < 1) {
    hostMsgIssue(724, msg724::kLtsStartNoParms, {msgInt(p)});
    dropPool(b);
    return -2;
  }
  dropPool(b);
  b->pool = hostPoolCreate(8192, 8192, 4);
  if (!b->pool) zprocabort(ctx, 1016, 0);

  LtsStart s{};
  s.ctx = ctx;
  s.b = b;
  s.n = n;
  s.p = p;
  // Moving the intercept moves every residual alike only when the rows
  // carry no case weight (the intercept column is sqrt(f) otherwise).
  s.intercept = !ctx->noInt && ctx->nWeightVars <= 0 && ctx->nFreqVars <= 0;
  s.h = coverage(ctx, n, p);
  b->h = s.h;
  workBlocks(&s);
  buildRows(&s);

  s.factor = zltsfactor(s.h, n);
  b->factor = s.factor;
  double breakdown = 0.0;
  zbdpercent(s.h, n, p, &breakdown);
  if (ctx->printOn) profile(&s, breakdown);

  const bool caseWeights = ctx->nWeightVars > 0 || ctx->nFreqVars > 0;
  double* est = ctx->parmEstimate;
  if (p == 1 && !ctx->noInt && !caseWeights) {
    const double u = location(&s);
    s.best[0] = u;
    est[0] = u;
    ctx->mmBlock->ltsStartLocation = u;
  } else {
    if (zltsstartsearch(&s) != 0) return -1;
    if (p == 1 && !ctx->noInt) {
      est[0] = s.best[0];
      ctx->mmBlock->ltsStartLocation = s.best[0];
    } else {
      const int32_t m = ctx->designCtx->model->colCount;
      int32_t next = 0;
      for (int32_t j = 0; j < m; ++j) {
        if (ctx->parmMap[j] < 0) est[j] = 0.0;
        else if (next < p) est[j] = s.best[next++];
      }
    }
  }
  hostMsgIssue(724, msg724::kLtsStartComputed);
  dropPool(b);
  return 0;
}
