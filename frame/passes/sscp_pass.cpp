// zsscppass: the weighted crossproducts of the standardised design columns
// and the response, swept on the regressor pivots. The sweep decides which
// parameters are estimable (parmMap, parmRank, sweepStatus) and, with
// leverage analysis, how each aliased regressor depends on the others.
#include <cmath>
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/passes/design_matrix.h"
#include "frame/passes/kept.h"
#include "frame/passes/kept_reader.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "host/kernel.h"
#include "host/matrix.h"
#include "host/msg_ids.h"
#include "host/strings.h"
#include "mest/wls_step.h"
#include "model/model_desc.h"
#include "numeric/packed_size.h"

namespace {

constexpr double kTolFloor = 0.0625;
constexpr double kLargestWeightSum = 1e150;
constexpr int32_t kLtsNameWidth = 14;
constexpr double kLargestBlock = 2147483647.0;
// The host's message for design columns too many to hold (catalogue 0).
constexpr int32_t kMsgTooManyColumns = 300;

// The crossproducts block (packed q x q and seven q-vectors) and, with
// leverage analysis, the dependence rows, in bytes, computed in double
// precision so that no size wraps.
double sscpBytes(int32_t p) {
  const int64_t q = p + 1;
  return 8.0 * (static_cast<double>(zpacksize(q)) + 7.0 * static_cast<double>(q));
}
double dependenceBytes(int32_t p) { return 8.0 * (static_cast<double>(p) + 1.0 + static_cast<double>(p) * (p + 1)); }

void* bigBlock(ProcCtx* ctx, double bytes) { return zpoolneedd(ctx, ctx->fitPool, bytes, kPoolZeroed); }

void allocate(ProcCtx* ctx, int32_t p) {
  const int64_t q = p + 1;
  auto* v = static_cast<double*>(bigBlock(ctx, sscpBytes(p)));
  ctx->sscp = v;
  v += zpacksize(q);
  ctx->sweepTol = v;
  ctx->parmEstimate = v + q;
  ctx->parmMap = reinterpret_cast<int32_t*>(v + 2 * q);
  ctx->parmStdErr = v + 3 * q;
  ctx->parmLowerCL = v + 4 * q;
  ctx->parmUpperCL = v + 5 * q;
  ctx->sweepPivotWork = v + 6 * q;
  ctx->sweepStatus = static_cast<char*>(zfitalloc(ctx, q));
  ctx->colNameStrings = static_cast<HostString**>(zfitalloc(ctx, 8 * static_cast<int64_t>(p)));
  ctx->depRows = nullptr;
  ctx->depMap = nullptr;
  if (!ctx->leverageOn) return;
  auto* d = static_cast<double*>(bigBlock(ctx, dependenceBytes(p)));
  ctx->depRows = d;
  ctx->depMap = reinterpret_cast<int32_t*>(d + 2 * zpacksize(p));
}

// The weighted crossproducts of the standardised rows and the response, in
// record order. Before the sweep no column is aliased (the parameter map is
// all zero), so each row adds through the least-squares kernel's every-column
// form: g_j += (w x_j) y.
void accumulate(ProcCtx* ctx, int32_t p) {
  const WlsSystem sys = zwlsof(ctx, p);
  double* x = ctx->designRow;
  DesignMatrix* dm = ctx->designMatrix;
  if (dm && dm->filled) {
    // The observation pass kept the rows in the matrix on the data scale.
    for (int64_t k = 0; k < dm->n; ++k) {
      std::memcpy(x, dm->x + k * dm->p, 8 * static_cast<size_t>(p));
      zdmstdrow(ctx, x, p);
      double w = dm->weight ? dm->weight[k] : 1.0;
      if (dm->freq) w *= dm->freq[k];
      zwlsadd(sys, x, w, dm->y[k], WlsForm::kRefit);
    }
    return;
  }
  const int32_t E = ctx->designCtx->model->effectCount;
  KeptReader r;
  zkeptbegin(&r, ctx);
  for (int32_t k = 0; k < ctx->nObsUsed; ++k) {
    const uint8_t* row = zkeptnext(&r);
    const double y = zslotvalue(row, E);
    if (dm) zdmput(ctx, k, x, y, row);
    if (!ctx->methodLTS) zdmstdrow(ctx, x, p);
    double w = ctx->nWeightVars > 0 ? zslotvalue(row, ctx->weightSlot) : 1.0;
    if (ctx->nFreqVars > 0) w *= zslotvalue(row, ctx->freqSlot);
    zwlsadd(sys, x, w, y, WlsForm::kRefit);
  }
  if (dm) dm->filled = 1;
}

void complete(ProcCtx* ctx, int32_t p) {
  double* a = ctx->sscp;
  std::memset(ctx->sweepStatus, '0', static_cast<size_t>(p) + 1);
  for (int32_t j = 0; j < p; ++j) {
    a[zpacksize(p) + j] = ctx->sweepTol[j];
    const double d = a[zpacksize(j) + j];
    const double base = std::isnan(d) ? kTolFloor : std::fmax(d, kTolFloor);
    ctx->sweepTol[j] = base * 10.0 * ctx->singular;
  }
  const int32_t n = ctx->nObsUsed;
  a[zpacksize(p) + p] = ctx->respWStdDev * ctx->respWStdDev * (n > 1 ? n - 1 : 1) +
                  ctx->respWMean * ctx->respWMean * ctx->sumWeights;
}

// Row i of a packed matrix restricted to the columns j < i that are swept,
// into row i of depRows.
void dependenceRow(ProcCtx* ctx, const double* a, int32_t i) {
  const int64_t row = zpacksize(i);
  for (int32_t j = 0; j < i; ++j) ctx->depRows[row + j] = ctx->sweepStatus[j] == '1' ? a[row + j] : 0.0;
}

// Under NOINT the leverage analysis needs the rank of the regressors alone.
int32_t regressorSweep(ProcCtx* ctx, int32_t p) {
  double* copy = ctx->depRows + zpacksize(p);
  std::memcpy(copy, ctx->sscp, 8 * static_cast<size_t>(zpacksize(p)));
  int32_t rank = 0;
  for (int32_t i = 0; i < p; ++i) {
    hostSweepPivot(copy, i, p, ctx->sweepStatus, ctx->sweepPivotWork, ctx->sweepTol[i]);
    const char s = ctx->sweepStatus[i];
    if (s == '*' || s == '0') {
      ctx->depMap[i] = -1;
      if (s == '0') {
        ctx->sweepStatus[i] = '*';
        dependenceRow(ctx, copy, i);
      }
    } else {
      ctx->depMap[i] = rank++;
    }
  }
  return rank;
}

// The dependence of aliased column i on the earlier estimable ones, with
// its constant on the data's own scale; the unstandardised LTS sweep needs
// no conversion.
void convertDependence(ProcCtx* ctx, int32_t i) {
  if (ctx->methodLTS) return;
  double* row = ctx->depRows + zpacksize(i);
  double c = row[0];
  for (int32_t j = 1; j < i; ++j) c -= row[j] * ctx->colLocation[j] / ctx->colScale[j];
  row[0] = c + ctx->colLocation[i] / ctx->colScale[i];
}

void mainSweep(ProcCtx* ctx, int32_t p) {
  char* status = ctx->sweepStatus;
  std::memset(status, '0', static_cast<size_t>(p) + 1);
  if (ctx->noInt) status[0] = '*';
  ctx->parmRank = 0;
  for (int32_t i = 0; i < p; ++i) {
    if (status[i] == '0') hostSweepPivot(ctx->sscp, i, p + 1, status, ctx->sweepPivotWork, ctx->sweepTol[i]);
    if (status[i] == '*') {
      ctx->parmMap[i] = -1;
    } else if (status[i] != '0') {
      ctx->parmMap[i] = ctx->parmRank++;
    } else {
      status[i] = '*';
      ctx->parmMap[i] = -1;
      if (!ctx->noInt && ctx->leverageOn) {
        dependenceRow(ctx, ctx->sscp, i);
        convertDependence(ctx, i);
      }
    }
  }
}

bool checks(ProcCtx* ctx, int32_t p, int32_t regressorRank) {
  if (ctx->parmRank == 0) {
    hostMsgIssue(724, msg724::kNoEstimableParm);
    return false;
  }
  if (ctx->parmRank >= ctx->nObsUsed) {
    hostMsgIssue(724, msg724::kTooFewObs);
    return false;
  }
  if (ctx->leverageOn && ctx->parmRank < (ctx->noInt ? p - 1 : p)) {
    const int32_t rank = ctx->noInt ? regressorRank : ctx->parmRank;
    if (rank == 1) {
      ctx->leverageOn = 0;
      hostMsgIssue(724, msg724::kRegressorsRankOne);
    } else {
      hostMsgIssue(724, msg724::kRegressorsDependent);
    }
    zrcmerge(ctx, 4);
  }
  return true;
}

void labels(ProcCtx* ctx, int32_t p) {
  const ModelDesc* m = ctx->designCtx->model;
  int32_t k = 0;
  for (int32_t j = 0; j < p; ++j) {
    if (ctx->parmMap[j] < 0) continue;
    const char* name = m->colNames ? m->colNames[j] : nullptr;
    ctx->colNameStrings[k++] = hostStrLiteral(name ? name : "", name ? static_cast<int32_t>(std::strlen(name)) : 0);
  }
  ctx->effectNameWidth = ctx->effectNameMax;
  ctx->maxClassVarsPerEffect = 0;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    const EffectRec& r = m->effects[e];
    const int32_t n = r.name ? static_cast<int32_t>(std::strlen(r.name)) : 0;
    if (n > ctx->effectNameWidth) ctx->effectNameWidth = n;
    if (r.classCount > ctx->maxClassVarsPerEffect) ctx->maxClassVarsPerEffect = r.classCount;
  }
  if (ctx->methodLTS && ctx->effectNameWidth < kLtsNameWidth) ctx->effectNameWidth = kLtsNameWidth;
}

}  // namespace

void zsscpcheck(ProcCtx* ctx, int32_t p) {
  const double bytes = ctx->leverageOn ? std::fmax(sscpBytes(p), dependenceBytes(p)) : sscpBytes(p);
  if (bytes < kLargestBlock) return;
  hostMsgIssue(0, kMsgTooManyColumns, {msgInt(p), msgDouble(bytes), msgInt(0x7FFFFFFF)});
  zprocabort(ctx, 1016, 0);
}

int32_t zsscppass(ProcCtx* ctx) {
  // The sweep multiplies weighted sums in pairs; those of standardised
  // columns are at most the sum of the weights, so above 1e150 they may
  // overflow and make estimable columns look aliased.
  if (ctx->sumWeights > kLargestWeightSum) {
    hostMsgIssue(724, msg724::kWeightSumTooLarge, {msgDouble(ctx->sumWeights), msgDouble(kLargestWeightSum)});
    return 1;
  }
  const int32_t p = ctx->designCtx->model->colCount;
  ctx->nDesignCols = p;
  allocate(ctx, p);
  accumulate(ctx, p);
  complete(ctx, p);
  const int32_t regressorRank = ctx->noInt && ctx->leverageOn ? regressorSweep(ctx, p) : 0;
  mainSweep(ctx, p);
  if (!checks(ctx, p, regressorRank)) return 1;
  labels(ctx, p);
  return 0;
}
