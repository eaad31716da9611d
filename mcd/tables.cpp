// The MCD output: the MCDInfo group (MCDProfile, MCDCenter, McdCov,
// McdCorr) and the table builder of MCDCenter and DroppedComponents.
#include <cmath>
#include <cstring>

#include "frame/msg_send.h"
#include "frame/tables/factoid.h"
#include "frame/fit/fit.h"
#include "frame/method_blocks.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/tables/label_layout.h"
#include "frame/tables/level_text.h"
#include "frame/tables/tables.h"
#include "host/msg_attr.h"
#include "host/strings.h"
#include "mcd/mcd_run.h"
#include "model/model_desc.h"
#include "numeric/constants.h"
#include "numeric/packed_size.h"

namespace {

// Dropped-component coefficients smaller than this in magnitude are written as exact 0, so
// rounding residue such as 3e-17 does not look like a real loading.
constexpr double kTinyCoef = 1e-12;


int32_t textLength(const char* s) { return s ? static_cast<int32_t>(std::strlen(s)) : 0; }
// A null string becomes an empty literal of length 0, so columns or effects without a name need no
// test at the call sites.
HostString* literal(const char* s) { return hostStrLiteral(s ? s : "", textLength(s)); }
const char* colName(const ModelDesc* md, int32_t j) { return md->colNames ? md->colNames[j] : nullptr; }

// Position among the regressors of each design column, -1 for an aliased one.
int32_t regressorOf(const McdBlock* b, int32_t j) {
  for (int32_t k = 0; k < b->p; ++k)
    if (b->columns[k] == j) return k;
  return -1;
}

// The factoid handle stays in the block while the entries are sent and is cleared straight after
// the release, so the block keeps no stale pointer. The finish message has to come before that
// release.
void profile(McdRun* run) {
  ProcCtx* ctx = run->ctx;
  McdBlock* b = run->b;
  void* f = b->factoid = zfactoidcreate(ctx->outManager, "Vorn.Durafit.MCDProfile", "MCDProfile", 468);
  int32_t off = 0;
  // Counts the observations with a positive orthogonal distance; those with distance exactly 0 are
  // left out.
  for (int32_t i = 0; i < run->n; ++i)
    if (b->orthD2[i] > 0.0) ++off;
  zfactoidentry(f, 475, attrInt(akValue, run->p));
  zfactoidentry(f, 477, attrInt(akValue, static_cast<int32_t>(b->droppedCount)));
  zfactoidentry(f, 58, attrInt(akValue, run->n));
  zfactoidentry(f, 481, attrInt(akValue, off));
  zfactoidentry(f, 472, attrInt(akValue, run->h));
  zfactoidentry(f, 473, attrInt(akValue, run->reweightCount));
  MsgAttr trim[] = {attrString(akLabel, hostStrMsg(724, 474)), attrInt(akKey10E, 4),
                    attrDouble(akValue, b->trimFraction)};
  zchecked(zsendv(f, omAddEntry, trim));
  zchecked(zmsgsend(f, nullptr, omFinish, 0, nullptr));
  zchecked(omRelease(f));
  b->factoid = nullptr;
}

// The robust covariance over design columns 1 .. m-1: regressors from the
// data-scale scatter, aliased columns through their dependence rows (the
// constant does not enter).
void covariance(McdRun* run, double* M) {
  const ProcCtx* ctx = run->ctx;
  const McdBlock* b = run->b;
  const double* B = ctx->depRows;
  // Packed lower triangle without the intercept: (1,1) is 0, (2,1) is 1, (2,2) is 2 and (3,2) is
  // 4. B does hold column 0, hence its different index, zpacksize(k) + l.
  auto at = [](int32_t i, int32_t k) { return (i - 1) * i / 2 + k - 1; };  // 1 <= k <= i
  auto sym = [&](int32_t i, int32_t k) { return i >= k ? M[at(i, k)] : M[at(k, i)]; };
  // The fill must go row by row and left to right. An aliased k reads entries of row i to its
  // left, and an aliased i reads rows above i, so each sum uses only finished entries. For an
  // aliased diagonal the rest of row i is already there.
  for (int32_t i = 1; i < run->m; ++i) {
    for (int32_t k = 1; k <= i; ++k) {
      double v = 0.0;
      if (run->map[k] < 0) {
        for (int32_t l = 1; l < k; ++l) v += M[at(i, l)] * B[zpacksize(k) + l];
      } else if (run->map[i] < 0) {
        for (int32_t l = 1; l < i; ++l) v += B[zpacksize(i) + l] * sym(l, k);
      } else {
        // The packed scatter is read as row ri, column rk, which needs rk <= ri. As k <= i, this
        // holds as long as b->columns lists the design columns in ascending order.
        const int32_t ri = regressorOf(b, i), rk = regressorOf(b, k);
        v = b->robustScatter[zpacksize(ri) + rk];
      }
      M[at(i, k)] = v;
    }
  }
  for (int32_t i = 1; i < run->m; ++i) {
    // A variance below the roundoff bound, negative or NaN clears its whole row and column. The
    // correlation step relies on this: it takes the square root of the diagonal and skips exact
    // zeros.
    if (M[at(i, i)] >= kRoundoff) continue;
    for (int32_t k = 1; k < run->m; ++k) M[k <= i ? at(i, k) : at(k, i)] = 0.0;
  }
}

void matrixTable(McdRun* run, double* M, const char* templ, const char* name, int32_t label) {
  ProcCtx* ctx = run->ctx;
  // Makes names[0] belong to design column 1 in both cases: with an intercept the strings start at
  // column 0, without one they start at column 1.
  HostString** names = ctx->colNameStrings + (ctx->noInt ? 0 : 1);
  MsgAttr rec[] = {
      attrString(akTemplate, literal(templ)),
      attrString(akName, literal(name)),
      attrString(akLabel, hostStrMsg(0, label)),
      attrPtr(akMatrixData, vtDoubleArray, M),
      attrInt(akKey116, 8),
      attrInt(akRows, run->m - 1),
      attrInt(akCols, run->m - 1),
      attrText(akMatrixForm, "sb", 2),
      attrPtr(akKey199, vtPointer, names),
      attrPtr(akKey18F, vtPointer, names),
      attrInt(akKey173, 2),
      attrString(akKey10B, hostStrMsg(0, label)),
      attrInt(akKey118, 1),
      attrInt(akKey16E, 1),
  };
  zchecked(zsendv(ctx->outManager, omMatrixTable, rec));
}

}  // namespace

// Sends the profile, the centre table, the covariance and the correlation, in that order, between
// opening and releasing the group. The name strings must be filled before the first matrixTable
// call, which passes them on.
void zmcdinfo(McdRun* run) {
  ProcCtx* ctx = run->ctx;
  McdBlock* b = run->b;
  const ModelDesc* md = ctx->designCtx->model;
  MsgAttr open[] = {attrString(akName, literal("MCDInfo")), attrString(akLabel, hostStrMsgArgs(724, 467)),
                    attrBool(akKey11E, true), attrBool(akKey1B3, false), attrObject(akNewObject, nullptr)};
  zchecked(zsendv(ctx->outManager, omOpenGroup, open));
  // Index 4 is the akNewObject entry, where the send leaves the new group. An attribute inserted
  // ahead of it would shift this index.
  void* group = open[4].v.p;
  profile(run);
  // Any value but 1 makes zmcdcenter build the MCDCenter table, so this must be set before the
  // call.
  b->centerMode = 2;
  zmcdcenter(ctx, run->marks);

  for (int32_t j = ctx->noInt ? 1 : 0; j < run->m; ++j)
    ctx->colNameStrings[ctx->noInt ? j - 1 : j] = literal(colName(md, j));
  double* M = run->matrix;
  covariance(run, M);
  matrixTable(run, M, "Vorn.Durafit.McdCov", "McdCov", 464);
  auto at = [](int32_t i, int32_t k) { return (i - 1) * i / 2 + k - 1; };
  // Turns the covariance into correlations in the same buffer, so the covariance table has to be
  // sent first. Each off-diagonal entry is divided once by each of its two deviations: variances 4
  // and 9 with covariance 3 give 3 / 2 / 3 = 0.5. A column with zero variance keeps zeros, its
  // diagonal included.
  for (int32_t i = 1; i < run->m; ++i) {
    const double s = std::sqrt(M[at(i, i)]);
    if (s == 0.0) continue;
    for (int32_t l = 1; l < i; ++l) M[at(i, l)] /= s;
    for (int32_t l = i + 1; l < run->m; ++l) M[at(l, i)] /= s;
    M[at(i, i)] = 1.0;
  }
  matrixTable(run, M, "Vorn.Durafit.McdCorr", "McdCorr", 465);
  zchecked(omRelease(group));
}

// Builds DroppedComponents when centerMode is 1 and MCDCenter otherwise, with one row per design
// column from 1 on. The columns are bound to the local buffers, so each row is written by
// refilling these and calling ztablerow, and they must stay in place until the table is closed.
void zmcdcenter(ProcCtx* ctx, const char* marks) {
  const McdBlock* b = ctx->mcdBlock;
  const ModelDesc* md = ctx->designCtx->model;
  const auto* layout = static_cast<const ParmLabelLayout*>(ctx->labelLayout);
  const int32_t* map = ctx->parmMap[0] < 0 && ctx->depMap ? ctx->depMap : ctx->parmMap;
  const bool dropped = b->centerMode == 1;
  const int32_t m = md->colCount, p = b->p;
  int32_t a = 0;
  for (int32_t j = 1; j < m; ++j)
    if (map[j] < 0) ++a;
  // The coefficient row holds the a aliased columns first, then the d dropped components. With a =
  // 2 and d = 1 the column names are DesignDrop0, DesignDrop1 and RobustDrop1.
  const int32_t t = static_cast<int32_t>(b->droppedCount + a);
  const int32_t d = static_cast<int32_t>(b->droppedCount);

  int32_t L = 0, E = 0;
  for (int32_t j = 0; j < m; ++j)
    if (textLength(colName(md, j)) > L) L = textLength(colName(md, j));
  for (int32_t e = 0; e < md->effectCount; ++e)
    if (textLength(md->effects[e].name) > E) E = textLength(md->effects[e].name);
  const int32_t K = layout ? layout->maxParts : 0;
  const int32_t slot = layout ? layout->maxPartWidth : 0;
  // Never less than E, the length declared for the Parameter column, so the bound buffer covers
  // that length.
  const int32_t effectWidth = layout && layout->longestEffectName > E ? layout->longestEffectName : E;
  auto* effect = static_cast<char*>(zfitalloc(ctx, effectWidth > 0 ? effectWidth : 1));
  char* levels = K > 0 ? static_cast<char*>(zfitalloc(ctx, static_cast<int64_t>(K) * slot)) : nullptr;
  double* row = dropped ? static_cast<double*>(zfitalloc(ctx, 8 * static_cast<int64_t>(t > 0 ? t : 1))) : nullptr;
  HostString* name = nullptr;
  double center = 0.0;

  DataTable table = ztablecreate(ctx, dropped ? "DroppedComponents" : "MCDCenter", hostStrMsg(0, dropped ? 432 : 466));
  MsgAttr nameCol[] = {attrInt(akDataType, vtString), attrString(akName, literal("ParameterName")),
                       attrInt(akLength, L), attrInt(akWidth, L), attrBinding(&name)};
  ztablecolumnrecs(table, nameCol);
  MsgAttr effCol[] = {attrInt(akDataType, vtFixedChars), attrString(akName, literal("Parameter")),
                      attrInt(akLength, E), attrBinding(effect)};
  ztablecolumnrecs(table, effCol);
  for (int32_t i = 1; i <= K; ++i) {
    MsgAttr col[] = {attrInt(akDataType, vtFixedChars),
                     attrString(akName, hostStrFormat("Level%d", 7, {msgInt(i)})),
                     attrString(akTemplate, literal("Level")), attrInt(akLength, layout->partWidths[i - 1]),
                     attrBinding(levels + static_cast<size_t>(i - 1) * slot)};
    ztablecolumnrecs(table, col);
  }
  if (!dropped) {
    MsgAttr col[] = {attrInt(akDataType, vtDouble), attrString(akName, literal("Center")),
                     attrString(akTemplate, literal("MCDCenter")), attrBinding(&center)};
    ztablecolumnrecs(table, col);
  } else {
    for (int32_t q = 0; q < t; ++q) {
      const bool design = q < a;
      MsgAttr col[] = {attrInt(akDataType, vtDouble),
                       attrString(akName, design ? hostStrFormat("DesignDrop%d", 12, {msgInt(q)})
                                                 : hostStrFormat("RobustDrop%d", 12, {msgInt(q - a + 1)})),
                       attrString(akTemplate, literal("Coeffs")), attrBinding(row + q)};
      ztablecolumnrecs(table, col);
    }
  }
  ztableopen(ctx, table, dropped ? "Vorn.Durafit.DroppedComponent" : "Vorn.Durafit.MCDCenter");
  ctx->curHandle = table.handle;

  const double* B = ctx->depRows;
  const double* robustCenter = b->robustEstimate;
  for (int32_t e = 1; e < md->effectCount; ++e) {
    const EffectRec& r = md->effects[e];
    for (int32_t j = r.firstCol; j < r.firstCol + r.colCount; ++j) {
      if (j < 1 || j >= m) continue;
      name = literal(colName(md, j));
      // The buffer is reused and has no terminator; without the blanks, the tail of a longer
      // previous name would remain.
      if (effectWidth > 0) std::memset(effect, ' ', static_cast<size_t>(effectWidth));
      const int32_t en = textLength(r.name);
      if (en > 0) std::memcpy(effect, r.name, static_cast<size_t>(en < effectWidth ? en : effectWidth));
      if (levels) zfilllabels(md, layout, r, j, levels, K, true);
      const int32_t rj = map[j] < 0 ? -1 : regressorOf(b, j);
      if (!dropped) {
        // A regressor takes its own robust centre unless its mark is '0'. Otherwise the centre
        // follows from the dependence row, here with its constant: for 2 + 3 x1 and a centre of 5
        // for x1 it is 2 + 15 = 17.
        if (rj >= 0 && marks[rj] != '0') {
          center = robustCenter[rj];
        } else {
          center = B[zpacksize(j)];
          for (int32_t l = 1; l < j; ++l) {
            const int32_t rl = map[l] < 0 ? -1 : regressorOf(b, l);
            if (rl >= 0) center += B[zpacksize(j) + l] * robustCenter[rl];
          }
        }
      } else {
        for (int32_t q = 0; q < t; ++q) row[q] = 0.0;
        // An aliased column gets a single 1 in its own DesignDrop cell, found by counting the
        // aliased columns before it: if columns 2 and 5 are aliased, column 5 has q = 1.
        if (rj < 0) {
          int32_t q = 0;
          for (int32_t l = 1; l < j; ++l)
            if (map[l] < 0) ++q;
          row[q] = 1.0;
        } else {
          // The dropped components are the last d rows of the p x p matrix: with p = 3 and d = 1,
          // row 2, starting at element 6.
          for (int32_t s = 0; s < d; ++s) {
            const double v = b->components[static_cast<int64_t>(p - d + s) * p + rj];
            row[a + s] = std::fabs(v) < kTinyCoef ? 0.0 : v;
          }
        }
      }
      ztablerow(table);
    }
  }
  ztableclose(ctx, table);
}
