// zdiagnostics: the robust standardised residuals and outlier weights of
// the fit just made, the share of outliers (which may turn the final
// weighted least-squares fit off), and the Diagnostics, DiagProjected and
// DiagSummary tables.
#include "diag/diagnostics.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "diag/id_values.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/msg_send.h"
#include "frame/passes/kept.h"
#include "frame/passes/kept_reader.h"
#include "mest/row_slices.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/warn.h"
#include "host/datasets.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/msgarg.h"
#include "host/pool.h"
#include "host/strings.h"
#include "model/model_desc.h"
#include "numeric/constants.h"

namespace {

// Scores each used observation by its scaled residual and turns the scores into weights that mark
// outliers. LTS brings both arrays from its own fit; the other methods get them from classify,
// which makes one pass over the rows. The weights are published in the context, then decide
// whether the final weighted fit still has enough observations, and last fill the tables, joined
// by the MCD distances where leverage is on. A failed classification ends the work before any of
// this.
constexpr double kDefaultCutoff = 3.0;
constexpr double kSmallestCutoff = kRoundoff;

// Neither array is freed after a successful classification: for LTS both belong to its block,
// otherwise they stay reachable through the context.
struct Classified {
  double* z;       // standardised residuals
  double* weight;  // 0/1 outlier weights
};

// Checks S, then MM, and treats anything else as M; LTS never gets here, because it brings
// residuals already scaled.
double fitScaleOf(const ProcCtx* ctx) {
  if (ctx->methodS) return ctx->sBlock->scale;
  if (ctx->methodMM) return ctx->mmBlock->scale;
  return ctx->mBlock->scale;
}

// The estimates on the standardised design columns: a copy, so that the
// fit's own estimates stay bit for bit what the tables showed.
void standardised(const ProcCtx* ctx, const double* b, double* out, int32_t p) {
  std::memcpy(out, b, 8 * static_cast<size_t>(p));
  const double* m = ctx->colLocation;
  const double* d = ctx->colScale;
  // With x = m + d * z, an estimate b contributes b * m to the intercept and b * d to the slope.
  // The shift has to be summed before the slopes are rescaled: intercept 1, slope 2, location 5
  // and scale 3 become 11 and 6.
  if (!ctx->noInt) {
    double shift = 0.0;
    for (int32_t j = 1; j < p; ++j) shift += out[j] * m[j];
    out[0] = out[0] + shift;
  }
  for (int32_t j = 1; j < p; ++j) out[j] = out[j] * d[j];
}

// M, S, MM: one pass over the kept observations. False after a failed
// allocation (reported).
bool classify(ProcCtx* ctx, double cutoff, Classified* out) {
  const int32_t n = ctx->nObsUsed;
  const int32_t p = ctx->designCtx->model->colCount;
  double* z = ctx->obsWorkResidual;
  if (ctx->methodS && !ctx->sBlock->refine) z = nullptr;
  if (!z) {
    z = static_cast<double*>(zfitzeroed(ctx, 8 * static_cast<int64_t>(n)));
    if (!z) {
      hostMsgNoMemory(8 * static_cast<int64_t>(n));
      return false;
    }
    ctx->obsWorkResidual = z;
  }
  auto* weight = static_cast<double*>(zfitzeroed(ctx, 8 * static_cast<int64_t>(n)));
  auto* b = static_cast<double*>(zfitzeroed(ctx, 8 * static_cast<int64_t>(p > 0 ? p : 1)));
  if (!weight || !b) {
    hostMsgNoMemory(8 * static_cast<int64_t>(weight ? p : n));
    if (weight) zpoolfree(ctx->fitPool, weight);
    return false;
  }
  standardised(ctx, ctx->parmEstimate, b, p);
  const double s = fitScaleOf(ctx);
  const int32_t* map = ctx->parmMap;
  // On the standardised rows (the design matrix when the fit has one); each
  // row stands alone, so slices give the serial numbers.
  MFit rows{};
  rows.p = p;
  rows.n = n;
  rows.designRow = zmdesignrow;
  NoSums none;
  zrowpass(ctx, &rows, nullptr, &none, [&](const WlsSystem&, NoSums*, int32_t k, const double* x, const MObs& o) {
    double fitted = zmfitted(x, b, map, p);
    if (ctx->offsetOn) fitted += o.offset;
    z[k] = (o.y - fitted) / s;
    weight[k] = zoutlierweight(z[k], cutoff);
  });
  zpoolfree(ctx->fitPool, b);
  *out = Classified{z, weight};
  return true;
}

struct LeverageView {
  bool on;
  bool projected;  // dropped MCD components
  const double* classical;
  const double* robust;
  const double* nonLeverage;
  double cutoff;
};

// The view is off, with null pointers, unless leverage is on and the MCD distances exist; callers
// must test on before reading the arrays.
LeverageView leverageOf(const ProcCtx* ctx) {
  LeverageView v{};
  const McdBlock* mcd = ctx->mcdBlock;
  if (!ctx->leverageOn || !mcd || !mcd->mcdDistances) return v;
  const int64_t n = ctx->nObsUsed;
  v.on = true;
  v.projected = mcd->droppedCount > 0;
  // mcdDistances holds three runs of n values: classical distances, robust distances and the
  // non-leverage indicators. With n = 50 they start at 0, 50 and 100.
  v.classical = mcd->mcdDistances;
  v.robust = mcd->mcdDistances + n;
  v.nonLeverage = mcd->mcdDistances + 2 * n;
  v.cutoff = v.projected ? mcd->projLeverageCutoff : mcd->leverageCutoff;
  return v;
}

// One row's cells, bound to the table's columns.
struct Cells {
  int32_t obs;
  double mahalanobis, robustDist, pMahalanobis, pRobustDist, dRobustDist, leverage, residual, outlier;
};

void idColumns(DataTable& t, ProcCtx* ctx, const IdValues& ids) {
  int32_t num = 0, chr = 0;
  for (int32_t i = 0; i < ctx->nIdVars; ++i) {
    const HostVarInfo* v = ctx->idInfos[i];
    const bool numeric = v->type == kVarNumeric;
    // Numbers and texts lie in separate arrays, each with its own counter; texts sit width
    // elements apart.
    void* slot = numeric ? static_cast<void*>(&ids.numbers[num++])
                         : static_cast<void*>(ids.texts + static_cast<size_t>(ids.width) * chr++);
    MsgAttr common[] = {
        attrString(akName, ids.names[i]),
        attrString(akTemplate, hostStrLiteral("IdVars", 6)),
        attrString(akLabel, ids.names[i]),
        attrPtr(akFromVariable, vtPointer, v),
        attrInt(akLength, ids.lengths[i]),
        attrBinding(slot),
    };
    if (numeric) {
      // A numeric column is given no length, so entry 4 is left out.
      MsgAttr recs[] = {common[0], common[1], common[2], common[3], common[5]};
      ztablecolumnrecs(t, recs);
    } else {
      ztablecolumnrecs(t, common);
    }
  }
}

void diagnosticsTable(ProcCtx* ctx, const Classified& c, const LeverageView& lev, IdValues* ids) {
  const int32_t n = ctx->nObsUsed;
  DataTable t = ztablecreate(ctx, "Diagnostics", hostStrMsg(0, 81));
  if (lev.on && lev.projected) {
    MsgAttr dyn[] = {attrString(akDynName, hostStrLiteral("prddf", 5)),
                     attrString(akValue, hostStrFormat("%g", -1, {msgDouble(ctx->mcdBlock->droppedCount)}))};
    zchecked(zsendv(t.table, omSetDynamic, dyn));
  }
  // The columns are bound to these cells by address, so each row is written by filling them and
  // then calling ztablerow.
  Cells cells{};
  ztablecolumn(t, vtInt, "Obs", 82, &cells.obs);
  if (ids) idColumns(t, ctx, *ids);
  if (lev.on) {
    ztablecolumn(t, vtDouble, "Mahalanobis", 83, &cells.mahalanobis);
    if (!lev.projected) {
      ztablecolumn(t, vtDouble, "RobustDist", 84, &cells.robustDist);
    } else {
      ztablecolumn(t, vtDouble, "PMahalanobis", 346, &cells.pMahalanobis);
      ztablecolumn(t, vtDouble, "PRobustDist", 347, &cells.pRobustDist);
      ztablecolumn(t, vtDouble, "DRobustDist", 349, &cells.dRobustDist);
    }
    ztablecolumn(t, vtDouble, "Leverage", 85, &cells.leverage);
  }
  ztablecolumn(t, vtDouble, "RResidual", 86, &cells.residual);
  ztablecolumn(t, vtDouble, "Outlier", 87, &cells.outlier);
  ztableopen(ctx, t, lev.on && lev.projected ? "Vorn.Durafit.DiagProjected" : "Vorn.Durafit.Diagnostics");

  KeptReader r;
  if (ids) zkeptbegin(&r, ctx);
  for (int32_t k = 0; k < n; ++k) {
    if (ids) {
      // Read for every k, even for rows that are not printed, to keep the reader in step with the
      // residuals.
      const uint8_t* row = zkeptnext(&r);
      int32_t position = 0;
      std::memcpy(&position, row + static_cast<size_t>(kSlotBytes) * ctx->idSlot + 8, 4);
      zidseek(ctx, ids, position);
    }
    cells.obs = k + 1;
    cells.leverage = 0.0;
    if (lev.on) {
      // The stored distances are squared. The robust one goes to two cells, of which the table has
      // just one as a column.
      cells.mahalanobis = std::sqrt(lev.classical[k]);
      cells.robustDist = cells.pRobustDist = std::sqrt(lev.robust[k]);
      if (lev.projected) {
        cells.pMahalanobis = std::sqrt(ctx->mcdBlock->subspaceD2[k]);
        cells.dRobustDist = std::sqrt(ctx->mcdBlock->orthD2[k]);
      }
      cells.leverage = 1.0 - lev.nonLeverage[k];
    }
    cells.residual = c.z[k];
    cells.outlier = 1.0 - c.weight[k];
    // Without diagAll the table lists just the flagged observations, outliers and leverage points.
    if (ctx->diagAll || cells.outlier > 0.0 || cells.leverage > 0.0) ztablerow(t);
  }
  ztableclose(ctx, t);
}

void summaryTable(ProcCtx* ctx, double outlierShare, double cutoff, const LeverageView& lev) {
  const int32_t n = ctx->nObsUsed;
  DataTable t = ztablecreate(ctx, "DiagSummary", hostStrMsg(0, 88));
  // Filled to all 8 bytes with no terminator; the column is given that fixed length, hence the
  // blank after Outlier.
  char obsType[8];
  double proportion = 0.0, shown = 0.0;
  MsgAttr type[] = {attrInt(akDataType, vtFixedChars), attrString(akName, hostStrLiteral("ObsType", 7)),
                    attrInt(akLength, 8), attrBinding(obsType)};
  ztablecolumnrecs(t, type);
  ztablecolumn(t, vtDouble, "Proportion", 89, &proportion);
  ztablecolumn(t, vtDouble, "Cutoff", 90, &shown);
  ztableopen(ctx, t, "Vorn.Durafit.DiagSummary");
  std::memcpy(obsType, "Outlier ", 8);
  proportion = outlierShare;
  shown = cutoff;
  ztablerow(t);
  if (lev.on) {
    double sum = 0.0;
    for (int32_t k = 0; k < n; ++k) sum += lev.nonLeverage[k];
    std::memcpy(obsType, "Leverage", 8);
    // If 47 of 50 points are free of leverage, the share is 1 - 47 / 50 = 0.06.
    proportion = 1.0 - sum / n;
    shown = lev.cutoff;
    ztablerow(t);
  }
  ztableclose(ctx, t);
}

// The tables that need the outlier weights, and the final weighted
// least-squares fit, which would otherwise keep every observation, are
// named when a failed classification leaves them out.
void notMade(const ProcCtx* ctx) {
  // The longest list takes 45 characters, so it fits with its terminator.
  char tables[64];
  std::snprintf(tables, sizeof tables, "DiagSummary%s%s", ctx->diagOn ? ", Diagnostics" : "",
                ctx->fwlsOn ? ", ParameterEstimatesF" : "");
  hostMsgIssue(724, msg724::kOutlierTablesNotMade, {msgCStr(tables)});
}

}  // namespace

// Returns true when the caller should warn: for a value from 0 up to, but not including,
// kSmallestCutoff. Negative and non-finite values take the default silently; anything else is used
// as given.
bool zcutoffineffect(double given, double* inEffect) {
  const uint64_t bits = std::bit_cast<uint64_t>(given);
  // All exponent bits set means infinity or NaN. NaN fails both comparisons below, so without this
  // test it would be returned as the cutoff.
  const bool notFinite = (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
  if (notFinite || given < 0.0) {
    *inEffect = kDefaultCutoff;
    return false;
  }
  if (given < kSmallestCutoff) {
    *inEffect = kDefaultCutoff;
    return true;
  }
  *inEffect = given;
  return false;
}

void zdiagnostics(ProcCtx* ctx) {
  double cutoff = kDefaultCutoff;
  if (zcutoffineffect(ctx->cutoff, &cutoff)) {
    zwarn(ctx, msg724::kCutoffTooSmallDiag);
  }
  const LeverageView lev = leverageOf(ctx);
  const int32_t n = ctx->nObsUsed;

  Classified c{};
  if (ctx->methodLTS) {
    c = Classified{ctx->ltsBlock->stdResiduals, ctx->ltsBlock->weights};
  } else if (!classify(ctx, cutoff, &c)) {
    // The flag records that no weights were made; the return leaves outlierWeight untouched.
    ctx->outlierFailed = 1;
    notMade(ctx);
    return;
  }
  ctx->outlierWeight = c.weight;

  double w = 0.0;
  for (int32_t k = 0; k < n; ++k) w += c.weight[k];
  // With weights of 0 or 1, w counts the kept observations. With n = 20 and rank 4, 17 outliers
  // leave 3 and turn the final fit off, while 16 leave 4 and it stands.
  const auto outliers = static_cast<int64_t>(n - w);
  if (ctx->fwlsOn && outliers > n - ctx->parmRank) {
    zwarn(ctx, msg724::kFinalWlsTooFew);
    ctx->fwlsOn = 0;
  }

  IdValues ids{};
  // zidbegin runs last in the chain, so the matching zidendmap and zidfree are due exactly when
  // haveIds is true.
  const bool haveIds =
      ctx->idOn && ctx->nIdVars > 0 && zidbegin(ctx, &ids, ctx->diagOn ? "Diagnostics" : nullptr);
  if (ctx->diagOn) diagnosticsTable(ctx, c, lev, haveIds ? &ids : nullptr);
  if (haveIds) {
    zidendmap(&ids);
    zidfree(ctx, &ids);
  }
  summaryTable(ctx, 1.0 - w / n, cutoff, lev);
}
