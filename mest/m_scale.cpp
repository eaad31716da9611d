// The scale of M estimation: the start scale with its constants, the update
// after each iteration, and the collapse test.
#include <cmath>

#include "data/parallel/par_team.h"
#include "frame/fit/fit.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "mest/m_fit.h"
#include "mest/expectations.h"
#include "mest/loss_family.h"
#include "mest/m_pending.h"
#include "mest/m_scale.h"
#include "mest/row_slices.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/normal.h"

namespace {

// The median of |r| over q, on the working copy: the residual passes write
// |r| there as they write r, so that no serial pass between them and the
// median takes the absolute values.
double medianScale(ProcCtx* ctx, int32_t n, double q) { return zmedianteam(ctx, n, ctx->obsWorkResidual) / q; }

// Stores sigma; at or below the threshold: 724/78 and the collapsed flag.
int32_t store(ProcCtx* ctx, double sigma) {
  MBlock* m = ctx->mBlock;
  m->scale = sigma;
  if (sigma <= kScaleCollapse) {
    zcollapsed(ctx, &m->scaleCollapsed);
    return 1;
  }
  return 0;
}

// A scale from all residuals needs more observations than parameters; with
// none to spare the fit collapses instead of dividing by zero.
double residualDf(const ProcCtx* ctx, const MFit* f) { return static_cast<double>(f->n - ctx->parmRank); }

}  // namespace

int32_t zmstartscale(ProcCtx* ctx, MFit* f) {
  MBlock* m = ctx->mBlock;
  if (m->fixedScale) {
    if (m->scaleMethod == kScaleLar || m->scaleMethod == kScaleLts) {
      // The scale of each fit (each BY group) comes from its own L1 or LTS
      // fit; a failed one, or one whose scale would collapse, ends the fit
      // here.
      const bool lar = m->scaleMethod == kScaleLar;
      m->scale = lar ? zmlarscale(ctx, f) : zltsscale(ctx);
      if (!(m->scale > kScaleCollapse)) {
        zwarn(ctx, lar ? msg724::kLarScaleFailed : msg724::kLtsScaleFailed);
        m->scale = 0.0;
        m->scaleCollapsed = 1;
        return 1;
      }
    }
    if (!(m->scale > 0.0) && store(ctx, m->scale)) return 1;
  } else {
    double sigma = 0.0;
    if (m->scaleMethod == kScaleMed) {
      sigma = medianScale(ctx, f->n, f->qMedian);
    } else if (m->scaleMethod == kScaleTukey || m->scaleMethod == kScaleHuber) {
      const double df = residualDf(ctx, f);
      if (df > 0) {
        const double* r = ctx->obsResidual;
        double ss = 0.0;
        for (int32_t i = 0; i < f->n; ++i) ss += r[i] * r[i];
        sigma = std::sqrt(ss / df);
      }
    }
    if (store(ctx, sigma)) return 1;
  }

  if (m->scaleMethod == kScaleHuber) {
    m->scaleConst = zmhuberconst(m->d, ctx->parmRank, f->n);
  } else if (m->scaleMethod == kScaleTukey) {
    if (zexpectbeta(ctx, zmscalechi(m), zchiconsts(m->d), &ctx->chiBeta) < 0) return -2;
  }
  return 0;
}

int32_t zmupdatescale(ProcCtx* ctx, MFit* f) {
  return store(ctx, zmscalestep(ctx, f->n, residualDf(ctx, f), ctx->mBlock->scale, f->qMedian));
}

double zmscalestep(ProcCtx* ctx, int32_t n, double dof, double sigma, double q) {
  const MBlock* m = ctx->mBlock;
  if (m->scaleMethod == kScaleMed) return medianScale(ctx, n, q);
  if (m->scaleMethod != kScaleTukey && m->scaleMethod != kScaleHuber) return sigma;
  const LossFn chi = zmscalechi(m);
  const LossConsts d = zchiconsts(m->d);
  const double* r = ctx->obsResidual;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += chi(r[i] / sigma, d);
  if (m->scaleMethod == kScaleTukey) return sigma * std::sqrt((sum / dof) / ctx->chiBeta);
  return sigma * std::sqrt((sum / n) / m->scaleConst);
}

double zmhuberconst(double d, int32_t rank, int32_t n) {
  const double d2 = d * d;
  const double beta = (d2 - 0.5) + znormcdf(d) * (1.0 - d2) - d * kInvSqrt2Pi * zexp(-d2 / 2.0);
  return beta * (1.0 - static_cast<double>(rank) / n);
}

namespace {

constexpr int32_t kTeamRows = 1 << 18;

// The fixed-point iteration with sum(s) the sum of s^2 chi(r_i / s).
template <class Sum>
MScaleResult iterate(const MScaleIter& it, Sum sum) {
  double s = it.start;
  for (int32_t m = 0; m < it.maxIter; ++m) {
    const double old = s;
    s = std::sqrt(sum(old) / it.dof / it.beta);
    if (s < it.collapseBelow || (it.nanCollapses && s != s)) return {s, true};
    if (std::fabs(s - old) / s < it.tolerance) break;
  }
  return {s, false};
}

// One step's work over the rows in 4096-row slices: each slice's sum into
// parts, or, without parts, its terms into terms. The team's threads take
// equal runs of slices, so that none waits on a longer last run.
struct Step {
  const LossSums* chi;
  double c, s;
  const double* r;
  int32_t n, slices, tasks;
  double* parts;
  double* terms;
};

void stepTask(void* arg, int32_t t) {
  const Step* a = static_cast<const Step*>(arg);
  const int32_t last = zteamrunstart(t + 1, a->slices, a->tasks);
  for (int32_t k = zteamrunstart(t, a->slices, a->tasks); k < last; ++k) {
    const int32_t begin = zslicebegin(k), rows = zsliceend(k, a->n) - begin;
    if (a->parts) a->parts[k] = a->chi->scaleSum(a->r + begin, rows, a->s, a->c);
    else a->chi->scaleTerms(a->r + begin, rows, a->s, a->c, a->terms + begin);
  }
}

void runStep(ParTeam* team, Step* a, double s) {
  a->s = s;
  if (team->threadCount < 2) {
    for (int32_t t = 0; t < a->tasks; ++t) stepTask(a, t);
    return;
  }
  ztaskrun(team, a->tasks, &stepTask, a);
}

}  // namespace

MScaleResult zmscaleiter(const LossSums& chi, double c, const double* r, int32_t n, const MScaleIter& it) {
  return iterate(it, [&](double s) { return chi.scaleSum(r, n, s, c); });
}

bool zmscaleonteam(const ParTeam* team, int32_t n) { return team->force || n >= kTeamRows; }

MScaleResult zmscaleslices(ProcCtx* ctx, int32_t slices, const LossSums& chi, double c, const double* r, int32_t n,
                           const MScaleIter& it) {
  ParTeam* team = &ctx->taskTeam;
  Step a{&chi, c, 0.0, r, n, slices, team->threadCount < 1 ? 1 : team->threadCount,
         zslicesums<double>(ctx, slices), nullptr};
  const MScaleResult m = iterate(it, [&](double s) {
    runStep(team, &a, s);
    double sum = 0.0;
    for (int32_t k = 0; k < slices; ++k) sum += a.parts[k];
    return sum;
  });
  zslicesfree(ctx, a.parts);
  return m;
}

MScaleResult zmscaleteam(ParTeam* team, double* terms, const LossSums& chi, double c, const double* r, int32_t n,
                         const MScaleIter& it) {
  Step a{&chi, c, 0.0, r, n, (n + kSliceRows - 1) / kSliceRows, team->threadCount, nullptr, terms};
  return iterate(it, [&](double s) {
    runStep(team, &a, s);
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += terms[i];
    return sum;
  });
}
