// zgoodfitm: R-Square, AICR, BICR and Deviance of an M fit against its null
// model (no parameters under NOINT, else the location-only model, fitted
// here by M estimation with the fit's weight function and scale method).
#include <cmath>
#include <cstring>

#include "fitmeasures/fit_measures.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/passes/kept_reader.h"
#include "frame/proc_ctx.h"
#include "frame/tables/quantiles.h"
#include "frame/warn.h"
#include "host/kernel.h"
#include "host/pool.h"
#include "host/msgarg.h"
#include "mest/m_scale.h"
#include "mest/weight_functions.h"
#include "numeric/constants.h"
#include "numeric/elementary.h"
#include "numeric/normal.h"

namespace {

constexpr double kSmallestNormal = kTinyNormal;

// The location-only M fit. Returns 0 when it ended (with or without
// convergence), -1 when it failed; the null residuals are left in
// obsResidual.
int32_t nullFit(ProcCtx* ctx) {
  MBlock* m = ctx->mBlock;
  const int32_t n = ctx->nObsUsed;
  const bool fixed = m->fixedScale != 0;
  const double sigma = m->scale;
  double* r = ctx->obsResidual;
  double* wr = ctx->obsWorkResidual;
  double* w = ctx->obsWorkWeight;
  std::memset(r, 0, 8 * static_cast<size_t>(n));
  std::memset(wr, 0, 8 * static_cast<size_t>(n));
  std::memset(w, 0, 8 * static_cast<size_t>(n));
  // The response, f and (with an offset) the offset of every row, read
  // once: the iterations then walk compact arrays instead of the kept
  // records.
  const bool withOffset = ctx->offsetOn != 0;
  const int64_t cols = withOffset ? 3 : 2;
  auto* kept = static_cast<double*>(zfitalloc(ctx, 8 * cols * (n > 0 ? n : 1)));
  struct Release {
    ProcCtx* ctx;
    void* block;
    ~Release() { zpoolfree(ctx->fitPool, block); }
  } release{ctx, kept};
  {
    KeptReader rd;
    zkeptbeginvalues(&rd, ctx);
    for (int32_t i = 0; i < n; ++i) {
      const KeptObs o = zkeptnextobs(&rd);
      double* k = kept + cols * i;
      k[0] = o.y;
      k[1] = o.f;
      if (withOffset) k[2] = o.offset;
    }
  }
  struct Obs {
    double y, f, offset;
  };
  auto obs = [&](int32_t i) {
    const double* k = kept + cols * i;
    return Obs{k[0], k[1], withOffset ? k[2] : 0.0};
  };

  // Start: the weighted mean of y - o, so that a constant weight or an
  // offset leaves the start where the unweighted fit has it.
  double sf = 0.0, sfy = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const Obs o = obs(i);
    w[i] = o.f;
    sf += o.f;
    sfy += o.f * (o.y - o.offset);
  }
  double mu = sf != 0.0 ? sfy / sf : 0.0;
  double ss = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const Obs o = obs(i);
    r[i] = wr[i] = o.y - (mu + o.offset);
    ss += r[i] * r[i];
  }
  double s;
  if (fixed) {
    s = sigma;
  } else if (m->scaleMethod == kScaleMed) {
    s = zmscalestep(ctx, n, n - 1, 0.0, znormquant(0.75));
  } else {
    s = n > 1 ? std::sqrt(ss / (n - 1)) : 0.0;
  }
  m->nullScale = s;
  if (!fixed && m->scaleMethod == kScaleHuber) m->scaleConst = zmhuberconst(m->d, 1, n);

  const int32_t failMsg = fixed ? msg724::kZeroWeightsFixedScale : msg724::kZeroWeights;
  bool done = false;
  int32_t k = 0;
  while (!done && k < ctx->maxIter) {
    ++k;
    if (n <= 0) {
      hostMsgIssue(724, failMsg);
      return -1;
    }
    double prevResid = 0.0, residChange = 0.0, prevWeight = 0.0, weightChange = 0.0, sw = 0.0, swr = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      const Obs o = obs(i);
      double e = r[i];
      if (fixed && k > 1) {
        e = o.y - (mu + o.offset);
        if (m->critResid) {
          prevResid += r[i] * r[i];
          residChange += (e - r[i]) * (e - r[i]);
        }
        r[i] = wr[i] = e;
      }
      const double u = s > kSmallestNormal ? e / s : e;
      const double wNew = o.f * zmwgt(ctx, u);
      prevWeight += w[i] * w[i];
      if (m->critWeight) weightChange += (wNew - w[i]) * (wNew - w[i]);
      w[i] = wNew;
      sw += wNew;
      swr += wNew * e;
    }
    if (sw == 0.0) {
      hostMsgIssue(724, failMsg);
      return -1;
    }
    const double delta = swr / sw;
    mu += delta;

    if (!fixed) {
      for (int32_t i = 0; i < n; ++i) {
        const Obs o = obs(i);
        const double e = o.y - (mu + o.offset);
        if (m->critResid) {
          prevResid += r[i] * r[i];
          residChange += (e - r[i]) * (e - r[i]);
        }
        r[i] = wr[i] = e;
      }
      s = zmscalestep(ctx, n, n - 1, s, znormquant(0.75));
      m->nullScale = s;
      if (s <= kScaleCollapse) {
        zwarn(ctx, msg724::kScaleCollapsed);
        return -1;
      }
    }

    if (prevWeight == 0.0) {
      hostMsgIssue(724, failMsg);
      return -1;
    }
    zkeepcritsums(m, prevResid, residChange, prevWeight, weightChange);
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
