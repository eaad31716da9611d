// zparmlabels and zparmest: the ParameterEstimates table (or
// ParameterEstimatesR of a reduced model) of the M, MM and S fits and the
// tests, and the ParameterEstimatesF table of the final weighted least
// squares; LTS labels its own table with zparmlabels.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/tables/label_layout.h"
#include "frame/tables/level_text.h"
#include "frame/tables/tables.h"
#include "frame/warn.h"
#include "host/msg_attr.h"
#include "host/strings.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "numeric/distributions.h"

namespace {

// The pattern is a NaN, so it is kept as an integer and reaches a double through memcpy; a numeric
// conversion would give a huge finite number instead.
constexpr uint64_t kNotApplicableBits = 0xFFFFD20000000000ull;
// Limits only the argument of the tail probability in tests(); the chi-square stored in the row
// keeps its full value.
constexpr double kChiSqCap = 9999.9;

double notApplicable() {
  double v;
  std::memcpy(&v, &kNotApplicableBits, sizeof v);
  return v;
}

HostString* literal(const char* text) { return hostStrLiteral(text, static_cast<int32_t>(std::strlen(text))); }

// Copies exactly n bytes and adds no terminator, so the length must travel with the result. With n
// = 0 the text is not read and may be null, and one byte is still requested.
char* copyText(ProcCtx* ctx, const char* text, int32_t n) {
  auto* b = static_cast<char*>(zfitalloc(ctx, n > 0 ? n : 1));
  if (n > 0) std::memcpy(b, text, static_cast<size_t>(n));
  return b;
}

// Squares the ratio of estimate to standard error and takes its tail with 1 degree of freedom: 3
// over 1.5 gives 4. Both inputs must be set before the call. Without a finite, positive standard
// error there is no usable ratio and both results become missing.
void tests(ParmRowRec& r) {
  if (!std::isfinite(r.stdErr) || !(r.stdErr > 0.0)) {
    r.chiSq = zmissing();
    r.probChiSq = zmissing();
    return;
  }
  // Dividing before squaring keeps large figures in range: 1e200 over 1e199 gives 100, while 1e200
  // squared would overflow.
  r.chiSq = (r.estimate / r.stdErr) * (r.estimate / r.stdErr);
  r.probChiSq = zchisqtail(std::fmin(r.chiSq, kChiSqCap), 1);
}

// Builds one row for each design column of the effect. The figures in src are indexed by design
// column p; src.map is consulted only for its sign.
void effectRecord(ProcCtx* ctx, ParmEffectRec& rec, EffectRec* e, const ParmSource& src) {
  const ModelDesc* m = ctx->designCtx->model;
  rec.effect = e;
  rec.nameLength = e->name ? static_cast<int32_t>(std::strlen(e->name)) : 0;
  rec.name = copyText(ctx, e->name, rec.nameLength);
  rec.rowCount = e->colCount;
  rec.rows = static_cast<ParmRowRec*>(zfitalloc(ctx, static_cast<int64_t>(sizeof(ParmRowRec)) * e->colCount));
  const int32_t k = e->classCount;
  // One block holds the level pointers of the whole effect, k to a row: with k = 2, row 3 starts
  // at pointer 6.
  char** levels = k > 0 ? static_cast<char**>(zfitalloc(ctx, 8 * static_cast<int64_t>(e->colCount) * k)) : nullptr;
  for (int32_t j = 0; j < e->colCount; ++j) {
    ParmRowRec& r = rec.rows[j];
    const int32_t p = e->firstCol + j;
    if (levels) {
      r.levels = levels + static_cast<int64_t>(j) * k;
      int32_t effect = -1, width = 0;
      const int32_t* tuple = zcollevels(m, p, &effect, &width);
      int32_t combined = 0;
      // The class levels follow ceCount other entries in the tuple, hence the offset. The test
      // against width stops the loop before the tuple's end when it is shorter than expected.
      for (int32_t c = 0; c < k && tuple && e->ceCount + c < width; ++c) {
        const VarRec& v = m->classVars[e->classIdx[c]];
        const int32_t level = tuple[e->ceCount + c];
        // A level outside the variable's range, or a variable without texts, gives a null pointer,
        // which goes on to zleveltextlength as it is.
        r.levels[c] = level >= 0 && level < v.levelCount && v.levelTexts ? v.levelTexts[level] : nullptr;
        // One character is added for each part, so texts of 3 and 5 characters count as 10.
        combined += zleveltextlength(r.levels[c], v.fmtWidth) + 1;
      }
      // The width only grows here, so after all effects have passed through it covers the widest
      // row of them all.
      if (combined > ctx->levelTextWidth) ctx->levelTextWidth = combined;
    }
    // A column mapped below zero has no fitted figures to read. It still gets a row, with 0
    // degrees of freedom and estimate 0, and its missing standard error makes tests() set the
    // chi-square and its probability missing too.
    if (src.map[p] < 0) {
      r.df = 0;
      r.estimate = 0.0;
      r.stdErr = r.lowerCL = r.upperCL = zmissing();
    } else {
      r.df = 1;
      r.estimate = src.estimate[p];
      r.stdErr = src.stdErr[p];
      r.lowerCL = src.lowerCL[p];
      r.upperCL = src.upperCL[p];
    }
    tests(r);
  }
}

// Makes a single-row record that belongs to no effect. The null effect pointer is what later tells
// zparmrowcells to leave the level cells blank, and the figures a scale does not have get the
// not-applicable value rather than the missing one.
void scaleRecord(ProcCtx* ctx, ParmEffectRec& rec, const char* name, int32_t df, double estimate) {
  rec.effect = nullptr;
  rec.nameLength = static_cast<int32_t>(std::strlen(name));
  rec.name = copyText(ctx, name, rec.nameLength);
  rec.rowCount = 1;
  rec.rows = static_cast<ParmRowRec*>(zfitalloc(ctx, sizeof(ParmRowRec)));
  ParmRowRec& r = rec.rows[0];
  r.df = df;
  r.estimate = estimate;
  r.stdErr = r.lowerCL = r.upperCL = r.chiSq = r.probChiSq = notApplicable();
}

struct Cells {
  int32_t df;
  double estimate, stdErr, lowerCL, upperCL, chiSq, probChiSq;
};

void column(void* table, const char* name, uint16_t type, const void* binding, HostString* label,
            std::initializer_list<MsgAttr> more = {}) {
  // Eight entries is the exact maximum in use: LowerCL sends type, name, label, four extras and
  // the binding. A column with a label and five extras would write past the end.
  MsgAttr rec[8];
  int32_t n = 0;
  rec[n++] = attrInt(akDataType, type);
  rec[n++] = attrString(akName, literal(name));
  if (label) rec[n++] = attrString(akLabel, label);
  for (const MsgAttr& a : more) rec[n++] = a;
  // The binding is an address, not a value: what it points to must stay in place and be refilled
  // before each row is written.
  rec[n++] = attrBinding(binding);
  zchecked(zmsgsend(table, nullptr, omAddColumn, n, rec));
}

// Host missing values are excluded, so only infinities and other NaNs count; a row with a
// deliberately missing figure is not reported for it.
bool notFinite(double v) { return !std::isfinite(v) && !zanyhostmiss(&v, 1); }

// Appends the n characters of text less its trailing blanks, after a blank
// when out holds something already.
void appendTrimmed(char* out, int32_t* len, const char* text, int32_t n) {
  while (n > 0 && text[n - 1] == ' ') --n;
  if (n == 0) return;
  if (*len > 0) out[(*len)++] = ' ';
  std::memcpy(out + *len, text, static_cast<size_t>(n));
  *len += n;
}

}  // namespace

// Gathers the names of the row's non-finite figures into one list and sends at most one warning
// for the row. parameter and levels are blank-padded cells, not terminated strings, and levels may
// be null.
void zparmfinite(ProcCtx* ctx, const ParmRowRec& r, bool estimateOnly, const char* parameter, int32_t width,
                 const char* levels, int32_t levelBytes) {
  const struct {
    double value;
    const char* name;
  } figures[] = {{r.estimate, "estimate"},
                 {r.stdErr, "standard error"},
                 {r.lowerCL, "lower confidence limit"},
                 {r.upperCL, "upper confidence limit"},
                 {r.chiSq, "chi-square"}};
  // The five names take 76 characters and four separators 8 more, 84 in all. Check this sum when
  // adding or renaming a figure, as the copies below are not bounded.
  char list[128];
  int32_t listLen = 0;
  // A table that shows the estimate alone names only that figure.
  const int32_t shown = estimateOnly ? 1 : static_cast<int32_t>(std::size(figures));
  for (int32_t k = 0; k < shown; ++k) {
    const auto& f = figures[k];
    if (!notFinite(f.value)) continue;
    const auto n = static_cast<int32_t>(std::strlen(f.name));
    if (listLen > 0) {
      std::memcpy(list + listLen, ", ", 2);
      listLen += 2;
    }
    std::memcpy(list + listLen, f.name, static_cast<size_t>(n));
    listLen += n;
  }
  if (listLen == 0) return;
  // Room for both texts untrimmed plus the blank that appendTrimmed may put between them.
  auto* name = static_cast<char*>(zfitalloc(ctx, static_cast<int64_t>(width) + levelBytes + 2));
  int32_t nameLen = 0;
  appendTrimmed(name, &nameLen, parameter, width);
  if (levels) appendTrimmed(name, &nameLen, levels, levelBytes);
  zwarn(ctx, msg724::kParmNotFinite, {msgText(name, nameLen), msgText(list, listLen)});
  zpoolfree(ctx->fitPool, name);
}

// Takes the figures from src instead of the context. recs must have room for effectCount + 1
// records, the scale coming last.
void zparmlabelsfrom(ProcCtx* ctx, ParmEffectRec* recs, const ParmSource& src) {
  ModelDesc* m = ctx->designCtx->model;
  for (int32_t e = 0; e < m->effectCount; ++e) effectRecord(ctx, recs[e], &m->effects[e], src);
  scaleRecord(ctx, recs[m->effectCount], "Scale   ", src.scaleDf, src.scale);
}

// Fills the records from the context's own estimates. recs needs effectCount + 1 entries, or
// effectCount + 2 for LTS, the same counts zparmest publishes.
void zparmlabels(ProcCtx* ctx, ParmEffectRec* recs) {
  ModelDesc* m = ctx->designCtx->model;
  const ParmSource src{ctx->parmMap, ctx->parmEstimate, ctx->parmStdErr, ctx->parmLowerCL, ctx->parmUpperCL,
                       ctx->scale, static_cast<int32_t>(ctx->scaleDF)};
  for (int32_t e = 0; e < m->effectCount; ++e) effectRecord(ctx, recs[e], &m->effects[e], src);
  const int32_t df = src.scaleDf;
  // LTS reports two scales from its own block, and only the first carries the scale's degrees of
  // freedom.
  if (ctx->methodLTS) {
    scaleRecord(ctx, recs[m->effectCount], "Scale (sLTS)", df, ctx->ltsBlock->sLts);
    scaleRecord(ctx, recs[m->effectCount + 1], "Scale (Wscale)", 0, ctx->ltsBlock->wScale);
  } else {
    scaleRecord(ctx, recs[m->effectCount], "Scale   ", df, ctx->scale);
  }
}

// Fills the bound cells for row j of a record. Cells are fixed-width and padded with blanks, so a
// name of 5 characters in a width of 8 ends in 3 blanks, and a longer name is cut.
void zparmrowcells(const ModelDesc* m, const ParmLabelLayout* L, const ParmEffectRec& rec, int32_t j,
                   char* parameter, int32_t width, char* levels, int32_t parts, int32_t slot) {
  std::memset(parameter, ' ', static_cast<size_t>(width));
  std::memcpy(parameter, rec.name, static_cast<size_t>(rec.nameLength < width ? rec.nameLength : width));
  if (!levels) return;
  // Clearing every part first keeps the previous row's levels from showing in a row that sets
  // fewer of them, such as a scale row.
  std::memset(levels, ' ', static_cast<size_t>(parts) * slot);
  if (rec.effect) zfilllabels(m, L, *rec.effect, rec.effect->firstCol + j, levels, parts, true);
}

namespace {

// The values index kNames, kLabels and kTemplates in publishParms, so the order here and in those
// arrays must agree.
enum class ParmTable { kFit, kReduced, kFinal };

// Binds the columns once to parameter, levels and cells, then rewrites those buffers for each row
// before ztablerow picks them up.
void publishParms(ProcCtx* ctx, ParmEffectRec* recs, int32_t count, ParmTable kind) {
  const ModelDesc* m = ctx->designCtx->model;
  const auto* L = static_cast<const ParmLabelLayout*>(ctx->labelLayout);
  const int32_t width = ctx->effectNameWidth;
  auto* parameter = static_cast<char*>(zfitalloc(ctx, width > 0 ? width : 1));
  const int32_t parts = L->maxParts, slot = L->maxPartWidth;
  char* levels = parts > 0 ? static_cast<char*>(zfitalloc(ctx, static_cast<int64_t>(parts) * slot)) : nullptr;
  Cells cells{};

  static constexpr const char* kNames[] = {"ParameterEstimates", "ParameterEstimatesR", "ParameterEstimatesF"};
  static constexpr int32_t kLabels[] = {39, 38, 140};
  const int32_t k = static_cast<int32_t>(kind);
  DataTable t = ztablecreate(ctx, kNames[k], hostStrMsg(0, kLabels[k]));
  void* table = t.table;
  // Alpha 0.05 gives 95, the figure used in the labels of both limits.
  const double level = (1.0 - ctx->alpha) * 100.0;
  column(table, "Parameter", vtFixedChars, parameter, nullptr, {attrInt(akLength, width)});
  for (int32_t i = 0; i < parts; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Level%d", i + 1);
    // Cells lie slot bytes apart whatever their own width, while the column length is that part's
    // width; zfilllabels must use the same spacing.
    column(table, name, vtFixedChars, levels + static_cast<size_t>(i) * slot, nullptr,
           {attrInt(akLength, L->partWidths[i]), attrString(akTemplate, literal("Level"))});
  }
  column(table, "DF", vtInt, &cells.df, hostStrMsg(0, 40));
  column(table, "Estimate", vtDouble, &cells.estimate, hostStrMsg(0, 41));
  column(table, "StdErr", vtDouble, &cells.stdErr, hostStrMsg(0, 42));
  column(table, "LowerCL", vtDouble, &cells.lowerCL, hostStrMsgArgs(724, 43, {msgDouble(level)}),
         {attrString(akDynName, literal("spans")), attrString(akValue, literal("LowerCL")),
          attrString(akDynName, literal("spane")), attrString(akValue, literal("UpperCL"))});
  column(table, "UpperCL", vtDouble, &cells.upperCL, hostStrMsgArgs(724, 44, {msgDouble(level)}));
  column(table, "ChiSq", vtDouble, &cells.chiSq, hostStrMsg(0, 45));
  column(table, "ProbChiSq", vtDouble, &cells.probChiSq, hostStrMsg(0, 46));
  MsgAttr dyn[] = {attrString(akDynName, literal("alpha")),
                   attrString(akValue, hostStrFormat("%g", 2, {msgDouble(level)})),
                   attrString(akDynName, literal("tlabel")),
                   attrString(akValue, hostStrLiteral(ctx->testLabel, ctx->testLabelLen))};
  // The final least-squares table has no test label.
  zchecked(zmsgsend(table, nullptr, omSetDynamic, kind == ParmTable::kFinal ? 2 : 4, dyn));
  static constexpr const char* kTemplates[] = {"vorn.Durafit.ParameterEstimates", "vorn.Durafit.ParameterEstimatesR",
                                                "vorn.Durafit.ParameterEstimatesF"};
  ztableopen(ctx, t, kTemplates[k]);
  ctx->curHandle = t.handle;

  for (int32_t k = 0; k < count; ++k) {
    // Record 0 is the intercept's, which a model without one does not show.
    if (k == 0 && ctx->noInt) continue;
    const ParmEffectRec& rec = recs[k];
    for (int32_t j = 0; j < rec.rowCount; ++j) {
      zparmrowcells(m, L, rec, j, parameter, width, levels, parts, slot);
      const ParmRowRec& r = rec.rows[j];
      zparmfinite(ctx, r, false, parameter, width, levels, parts * slot);
      // Assigned in place, because the columns hold the addresses of these members.
      cells = Cells{r.df, r.estimate, r.stdErr, r.lowerCL, r.upperCL, r.chiSq, r.probChiSq};
      ztablerow(t);
    }
  }
  ztableclose(ctx, t);
  // The cell buffers are released only after the table is closed, as its columns are bound to
  // them.
  zpoolfree(ctx->fitPool, parameter);
  if (levels) zpoolfree(ctx->fitPool, levels);
}

}  // namespace

// The count must match what zparmlabels filled in: the effects plus one scale record, or two for
// LTS.
void zparmest(ProcCtx* ctx, ParmEffectRec* recs) {
  const int32_t count = ctx->designCtx->model->effectCount + (ctx->methodLTS ? 2 : 1);
  publishParms(ctx, recs, count, ctx->reducedParms ? ParmTable::kReduced : ParmTable::kFit);
}

// Publishes one scale record even for LTS, so a second one in recs would be ignored.
void zparmestf(ProcCtx* ctx, ParmEffectRec* recs) {
  publishParms(ctx, recs, ctx->designCtx->model->effectCount + 1, ParmTable::kFinal);
}
