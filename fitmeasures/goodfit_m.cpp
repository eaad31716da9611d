// zgoodfitm: R-Square, AICR, BICR and Deviance of an M fit against its null
// model (no parameters under NOINT, else the location-only model, fitted
// here by M estimation with the fit's weight function and scale method).
#include <cmath>
#include <cstring>

#include "fitmeasures/fit_measures.h"
#include "fitmeasures/obs_passes.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/passes/design_matrix.h"
#include "frame/passes/kept_reader.h"
#include "frame/proc_ctx.h"
#include "frame/tables/quantiles.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "host/msgarg.h"
#include "mest/m_rows.h"
#include "mest/m_scale.h"
#include "mest/row_slices.h"
#include "mest/weight_functions.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/normal.h"

namespace {

constexpr double kSmallestNormal = kTinyNormal;

struct Obs {
  double y, f, offset;
};

// The response, f and offset of every observation: from the fit's dense
// matrix when it holds them, else read once from the kept records into a
// compact block, so that the iterations walk arrays instead of the records.
class NullObs {
 public:
  NullObs(ProcCtx* ctx, int32_t n) : ctx_(ctx), withOffset_(ctx->offsetOn != 0) {
    const DesignMatrix* m = ctx->designMatrix;
    if (m && m->ready) {
      matrix_ = m;
      return;
    }
    cols_ = withOffset_ ? 3 : 2;
    kept_ = static_cast<double*>(zfitalloc(ctx, 8 * cols_ * (n > 0 ? n : 1)));
    KeptReader rd;
    zkeptbeginvalues(&rd, ctx);
    for (int32_t i = 0; i < n; ++i) {
      const KeptObs o = zkeptnextobs(&rd);
      double* k = kept_ + cols_ * i;
      k[0] = o.y;
      k[1] = o.f;
      if (withOffset_) k[2] = o.offset;
    }
  }
  ~NullObs() {
    if (kept_) zpoolfree(ctx_->fitPool, kept_);
  }
  NullObs(const NullObs&) = delete;
  NullObs& operator=(const NullObs&) = delete;

  Obs operator()(int32_t i) const {
    if (matrix_) {
      MObs o;
      zmmatrixobs(matrix_, i, &o);
      return Obs{o.y, o.f, o.offset};
    }
    const double* k = kept_ + cols_ * i;
    return Obs{k[0], k[1], withOffset_ ? k[2] : 0.0};
  }

 private:
  ProcCtx* ctx_;
  bool withOffset_;
  const DesignMatrix* matrix_ = nullptr;
  double* kept_ = nullptr;
  int64_t cols_ = 0;
};

// The location-only M fit. Returns 0 when it ended (with or without
// convergence), -1 when it failed; the null residuals are left in
// obsResidual (their absolute values, for the scale's median, in
// obsWorkResidual). Its passes take the fit's slices.
int32_t nullFit(ProcCtx* ctx) {
  MBlock* m = ctx->mBlock;
  const int32_t n = ctx->nObsUsed;
  const int32_t slices = zfitslices(ctx);
  const bool fixed = m->fixedScale != 0;
  const double sigma = m->scale;
  double* r = ctx->obsResidual;
  double* wr = ctx->obsWorkResidual;
  double* w = ctx->obsWorkWeight;
  std::memset(r, 0, 8 * static_cast<size_t>(n));
  std::memset(wr, 0, 8 * static_cast<size_t>(n));
  std::memset(w, 0, 8 * static_cast<size_t>(n));
  const NullObs obs(ctx, n);

  // Start: the weighted mean of y - o, so that a constant weight or an
  // offset leaves the start where the unweighted fit has it.
  TwoSums start{};
  zslicepass(ctx, slices, n, &start, [&](TwoSums* s, int32_t i) {
    const Obs o = obs(i);
    w[i] = o.f;
    s->a += o.f;
    s->b += o.f * (o.y - o.offset);
  });
  const double sf = start.a, sfy = start.b;
  double mu = sf != 0.0 ? sfy / sf : 0.0;
  OneSum ss{0.0};
  zslicepass(ctx, slices, n, &ss, [&](OneSum* s, int32_t i) {
    const Obs o = obs(i);
    r[i] = o.y - (mu + o.offset);
    wr[i] = std::fabs(r[i]);
    s->v += r[i] * r[i];
  });
  double s;
  if (fixed) {
    s = sigma;
  } else if (m->scaleMethod == kScaleMed) {
    s = zmscalestep(ctx, n, n - 1, 0.0, znormquant(0.75));
  } else {
    s = n > 1 ? std::sqrt(ss.v / (n - 1)) : 0.0;
  }
  m->nullScale = s;
  if (!fixed && m->scaleMethod == kScaleHuber) m->scaleConst = zmhuberconst(m->d, 1, n);

  const int32_t failMsg = fixed ? msg724::kZeroWeightsFixedScale : msg724::kZeroWeights;
  const MWeight wgt = zmweightof(ctx);
  bool done = false;
  int32_t k = 0;
  while (!done && k < ctx->maxIter) {
    ++k;
    if (n <= 0) {
      hostMsgIssue(724, failMsg);
      return -1;
    }
    WeightSums ws{};
    zslicepass(ctx, slices, n, &ws, [&](WeightSums* t, int32_t i) {
      const Obs o = obs(i);
      double e = r[i];
      if (fixed && k > 1) {
        e = o.y - (mu + o.offset);
        if (m->critResid) {
          t->crit.prevResid += r[i] * r[i];
          t->crit.residChange += (e - r[i]) * (e - r[i]);
        }
        r[i] = e;
        wr[i] = std::fabs(e);
      }
      const double u = s > kSmallestNormal ? e / s : e;
      const double wNew = o.f * wgt(u);
      t->crit.prevWeight += w[i] * w[i];
      if (m->critWeight) t->crit.weightChange += (wNew - w[i]) * (wNew - w[i]);
      w[i] = wNew;
      t->sw += wNew;
      t->swr += wNew * e;
    });
    const double sw = ws.sw, swr = ws.swr;
    if (sw == 0.0) {
      hostMsgIssue(724, failMsg);
      return -1;
    }
    const double delta = swr / sw;
    mu += delta;

    CritSums& c = ws.crit;
    if (!fixed) {
      TwoSums change{c.prevResid, c.residChange};
      zslicepass(ctx, slices, n, &change, [&](TwoSums* t, int32_t i) {
        const Obs o = obs(i);
        const double e = o.y - (mu + o.offset);
        if (m->critResid) {
          t->a += r[i] * r[i];
          t->b += (e - r[i]) * (e - r[i]);
        }
        r[i] = e;
        wr[i] = std::fabs(e);
      });
      c.prevResid = change.a;
      c.residChange = change.b;
      s = zmscalestep(ctx, n, n - 1, s, znormquant(0.75));
      m->nullScale = s;
      if (s <= kScaleCollapse) {
        zwarn(ctx, msg724::kScaleCollapsed);
        return -1;
      }
    }

    if (c.prevWeight == 0.0) {
      hostMsgIssue(724, failMsg);
      return -1;
    }
    zkeepcritsums(m, c.prevResid, c.residChange, c.prevWeight, c.weightChange);
    // A vanishing divisor counts as converged: no previous residual left,
    // or a location of exactly 0.
    if (k > 1) {
      if (m->critResid) {
        done = m->prevResidSq < kFitTiny || std::sqrt(m->residChangeSq / m->prevResidSq) < ctx->convResid;
      } else if (m->critWeight) {
        done = std::sqrt(m->weightChangeSq / m->prevWeightSq) < ctx->convWeight;
      } else {
        done = mu == 0.0 || std::fabs(delta / mu) < ctx->convCoef;
      }
    }
  }

  znullfitend(ctx, k, &m->finalCrit, msg724::kGoodfitMIterLimit, msg724::kGoodfitMConverged);
  return 0;
}

}  // namespace

int32_t zgoodfitm(ProcCtx* ctx) {
  MBlock* m = ctx->mBlock;
  return zgoodfitrun(ctx, m->scale, zmrho, zmdpsi, [](ProcCtx* c, double) { return nullFit(c) >= 0; }, 144,
                     GoodFitOut{&m->rhoNull, &m->rhoFull, &m->rSquare, &m->aicr, &m->bicr, &m->deviance});
}
