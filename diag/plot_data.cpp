// zplotdata: the "PlotData" object of a fit (one row per observation used,
// after the legend rows of the distance plots), then the graph requests.
#include <bit>
#include <cmath>
#include <cstring>

#include "diag/plot_data.h"
#include "diag/id_values.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/msg_send.h"
#include "frame/passes/kept.h"
#include "frame/passes/kept_reader.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/warn.h"
#include "host/datasets.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/services.h"
#include "host/strings.h"
#include "mest/m_rows.h"
#include "model/model_desc.h"
#include "numeric/basic.h"
#include "numeric/normal.h"
#include "numeric/vector_kernels.h"

namespace {

// Just above half the machine epsilon: smaller squared orthogonal distances
// are rounding, not a distance from the subspace. Also the smallest CUTOFF=
// the diagnostics take.
const double kTiny = std::bit_cast<double>(0x3CA0000000000002ULL);

// All group texts share this one buffer, and a single text may take at most kTextMax bytes of it.
constexpr int32_t kTextArea = 1024;
constexpr int32_t kTextMax = 512;

// A counted-text cell as the plot data sends it: a 16-bit length at byte 2
// and the address of the characters at byte 8.
struct TextCell {
  uint16_t reserved;
  uint16_t length;
  uint32_t pad;
  const char* text;
};
// The layout relies on 8-byte pointers; pad fills the gap so that the address falls at byte 8.
static_assert(sizeof(TextCell) == 16);
static_assert(offsetof(TextCell, length) == 2 && offsetof(TextCell, text) == 8);

// The group codes in legend order, with the catalogue-724 message of each
// group's text (0: the empty text).
struct GroupCode {
  int32_t gindex;
  int32_t message;
};
// The order matters: legendRows writes the first three entries for an ordinary plot and all six
// for a projected one, and groupText is indexed by the same positions.
constexpr GroupCode kGroups[] = {{2, 169}, {3, 168}, {4, 446}, {1, 0}, {33, 447}, {6, 448}};

// The cells the columns are bound to: the current row.
struct Cells {
  int32_t obs;
  double mahalanobis, robust, pMahalanobis, pRobust, dRobust, leverage;
  TextCell grp;
  int32_t gindex;
  double residual, outlier;
  double labelValue[3];  // RD, DD, QQ label indexes in the double forms
  TextCell labelText[3];
  double yvar, yfit, xvar, lower, upper;
};

// What the label index columns hold: the observation number, or the value of the first ID variable
// in its own type. The zero value is the observation number, so that is the form in use when no ID
// values are available.
enum LabelForm { kLabelObs, kLabelNumericId, kLabelCharId };

// The state of one zplotdata call. It starts zeroed, so arrays that are not needed stay null and
// release skips them. The table columns are bound to addresses inside it, so it must not be moved
// or copied while the table is open.
struct Call {
  ProcCtx* ctx;
  int32_t n;
  // limits is set only together with fit, and projected only together with distances; the code
  // below relies on this when it tests just the inner flag.
  bool distances, fit, limits, projected, lts;
  LabelForm labelForm;
  double cutoff;
  double scale;
  const double* covB;
  double z;
  // Per observation.
  double* yvar;
  // yvar is the start of one block that also holds yfit, xvar and, with limits, upper, lower and
  // work. Only yvar may be freed.
  double* yfit;
  double* xvar;
  double* lower;
  double* upper;
  double* work;      // design row with aliased columns 0
  double* residual;  // stdResiduals or the LTS ones
  // 1 for an ordinary observation and 0 for an outlier. Outside LTS it is filled only when
  // distances are plotted.
  double* weight;    // outlier weights w
  int32_t* gindex;
  // Group texts.
  char* textArea;
  const char* groupText[7];  // by position in kGroups; [6] the empty text
  uint16_t groupLength[7];
  int32_t grpLength;
  // Usable only while haveIds is true.
  IdValues ids;
  bool haveIds;
  PlotSummary summary;
  Cells cells;
  DataTable table;
};

HostString* literal(const char* s) { return hostStrLiteral(s, static_cast<int32_t>(std::strlen(s))); }

// Not for LTS, whose scale is not in any of these blocks; zplotdata checks this before the call.
double* fitScaleOf(ProcCtx* ctx) {
  if (ctx->methodS) return &ctx->sBlock->scale;
  if (ctx->methodMM) return &ctx->mmBlock->scale;
  return &ctx->mBlock->scale;
}

// The fit's covariance of the estimates, or null (LTS has none).
const double* covarianceOf(ProcCtx* ctx) {
  if (ctx->methodLTS) return nullptr;
  if (ctx->methodS) return ctx->sBlock && ctx->sBlock->covValid ? ctx->sBlock->covB : nullptr;
  if (ctx->methodMM) return ctx->mmBlock && ctx->mmBlock->covValid ? ctx->mmBlock->covB : nullptr;
  return ctx->mBlock && ctx->mBlock->covValid ? ctx->mBlock->covB : nullptr;
}

// A label and its short form: the label when not empty, else the name; the
// short one is the label only when it is also shorter than the name.
void labelsOf(const char* name, int32_t nameLength, const char* label, HostString** full, HostString** shortForm) {
  // For the name "weight", the label "wt" serves as both forms, while "body weight" is the full
  // form and the short form falls back to the name.
  const int32_t labelLength = label ? static_cast<int32_t>(std::strlen(label)) : 0;
  *full = labelLength > 0 ? hostStrLiteral(label, labelLength) : hostStrLiteral(name, nameLength);
  *shortForm = labelLength > 0 && labelLength < nameLength ? hostStrLiteral(label, labelLength)
                                                           : hostStrLiteral(name, nameLength);
}

void responseTexts(Call* c) {
  const HostVarInfo* r = c->ctx->respInfo;
  c->summary.respName = hostStrLiteral(r->name, r->nameLength);
  // The summary gets the addresses of the variable's own texts as well as host strings, so these
  // texts must outlive its use by zplotrequests.
  c->summary.respNameText = r->name;
  c->summary.respNameLength = r->nameLength;
  const int32_t labelLength = r->label ? static_cast<int32_t>(std::strlen(r->label)) : 0;
  c->summary.respLabelText = labelLength > 0 ? r->label : r->name;
  c->summary.respLabelLength = labelLength > 0 ? labelLength : r->nameLength;
  labelsOf(r->name, r->nameLength, r->label, &c->summary.respLabel, &c->summary.shortRespLabel);
}

void regressorTexts(Call* c) {
  const ModelDesc* m = c->ctx->designCtx->model;
  // Design column 1 is the plotted regressor, the same column whose values firstPass stores in
  // xvar. The model must have column names at this point.
  const char* name = m->colNames[1];
  labelsOf(name, static_cast<int32_t>(std::strlen(name)), m->colLabels ? m->colLabels[1] : nullptr, &c->summary.xLabel,
           &c->summary.shortXLabel);
}

// The group texts, fetched once into one area: the empty text first, each
// following one a byte after the end of the one before.
void groupTexts(Call* c) {
  c->textArea = static_cast<char*>(zfitalloc(c->ctx, kTextArea));
  // Byte 0 belongs to the empty text. Texts of 7 and 8 characters then start at bytes 1 and 9, and
  // the next one would start at 18.
  int32_t at = 1;
  c->groupText[6] = c->textArea;
  c->groupLength[6] = 0;
  c->grpLength = 0;
  for (int g = 0; g < 6; ++g) {
    if (kGroups[g].message == 0) {
      c->groupText[g] = c->textArea;
      c->groupLength[g] = 0;
      continue;
    }
    int32_t room = kTextArea - at;
    if (room > kTextMax) room = kTextMax;
    // A text that finds no room left is the empty one.
    const int32_t length = room > 0 ? hostMsgTextCopy(724, kGroups[g].message, c->textArea + at, room) : 0;
    c->groupText[g] = room > 0 ? c->textArea + at : c->textArea;
    c->groupLength[g] = static_cast<uint16_t>(length);
    // The longest text becomes the declared length of the Grp column, so this must run before
    // defineTable.
    if (length > c->grpLength) c->grpLength = length;
    at += length + 1;
  }
}

int groupPosition(int32_t gindex) {
  for (int g = 0; g < 6; ++g)
    if (kGroups[g].gindex == gindex) return g;
  // An unknown code leads to the empty text at position 6. A known one gives its place in kGroups,
  // for example 4 for code 33.
  return 6;
}

// Keeps the address and does not copy, so the characters must stay unchanged until the row has
// been added.
void setText(TextCell* cell, const char* text, int32_t length) {
  cell->length = static_cast<uint16_t>(length);
  cell->text = text;
}

// x'Cx' by rows of the packed covariance, aliased columns taken as 0.
double quadForm(const Call* c, const double* x) {
  // Callable only when limits is set, since covB and work are filled in only then.
  ProcCtx* ctx = c->ctx;
  const int32_t p = ctx->nDesignCols;
  double* w = c->work;
  for (int32_t j = 0; j < p; ++j) w[j] = ctx->parmMap[j] >= 0 ? x[j] : 0.0;
  double q = 0.0;
  for (int32_t j = 0; j < p; ++j) {
    const double* row = c->covB + zpackidx(j, 0);
    // The packed triangle stores each off-diagonal element once, so the product with the part left
    // of the diagonal is doubled.
    q += w[j] * (2.0 * zddot(w, row, j) + row[j] * w[j]);
  }
  return q;
}

// First pass: fitted values, limits, standardised residuals and weights.
void firstPass(Call* c) {
  ProcCtx* ctx = c->ctx;
  const ModelDesc* m = ctx->designCtx->model;
  KeptReader reader;
  zkeptbegin(&reader, ctx);
  const double miss = zmissing();
  for (int32_t i = 0; i < c->n; ++i) {
    // The reader has to step before designRow is used, because each step brings in the design row
    // of the next kept observation.
    const uint8_t* row = zkeptnext(&reader);
    const double* x = ctx->designRow;
    double f = zmfitted(x, ctx->parmEstimate, ctx->parmMap, ctx->nDesignCols);
    // The offset is part of the fitted value rather than taken off the response, so YVAR and YFIT
    // share the scale of the data.
    if (ctx->offsetOn) f += zslotvalue(row, ctx->offsetSlot);
    // The response sits in the slot that follows those of the effects.
    const double y = zslotvalue(row, m->effectCount);
    if (c->fit) {
      c->yvar[i] = y;
      c->yfit[i] = f;
      c->xvar[i] = x[1];
      if (c->limits) {
        const double q = quadForm(c, x);
        // A zero, negative or NaN form gives missing limits. For f = 10, q = 4 and z = 1.96 the
        // half width is 3.92 and the limits are 6.08 and 13.92.
        if (q > 0) {
          const double half = c->z * std::sqrt(q);
          c->upper[i] = f + half;
          c->lower[i] = f - half;
        } else {
          c->upper[i] = c->lower[i] = miss;
        }
      }
    }
    // An LTS fit brings its own standardised residuals and weights. c points straight at those
    // arrays, so writing here would overwrite the results of the fit.
    if (!c->lts) {
      const double r = (y - f) / c->scale;
      c->residual[i] = r;
      // The comparison is strict: with cutoff 3 a residual of 2.9 gets weight 1, while exactly 3
      // or a NaN gets 0 and counts as an outlier.
      if (c->distances) c->weight[i] = c->cutoff > std::fabs(r) ? 1.0 : 0.0;
    }
  }
}

void counts(Call* c) {
  const McdBlock* mcd = c->ctx->mcdBlock;
  // The third run of mcdDistances, 1 for a point without leverage.
  const double* nonLeverage = mcd->mcdDistances + 2 * static_cast<int64_t>(c->n);
  double sw = 0.0, sv = 0.0;
  int32_t off = 0;
  for (int32_t i = 0; i < c->n; ++i) {
    sw += c->weight[i];
    sv += nonLeverage[i];
    if (mcd->orthD2[i] > 0) ++off;
  }
  // Both arrays hold zeros and ones, so n minus the sum is the number of flagged points: 20
  // observations with a weight sum of 17 give 3 outliers.
  c->summary.nolie = static_cast<int32_t>(c->n - sw);
  c->summary.nlevr = static_cast<int32_t>(c->n - sv);
  c->summary.nlevoff = off;
  for (int32_t i = 0; i < c->n; ++i) {
    const double w = c->weight[i], v = nonLeverage[i];
    int32_t g;
    // The distance from the subspace is tested first, so such a point gets 33 or 6 whatever its
    // leverage. The others get 1 for neither property, 2 for an outlier, 3 for a leverage point
    // and 4 for both. The flags are doubles, hence the comparison with 0.5.
    if (mcd->orthD2[i] >= kTiny) g = w > 0.5 ? 33 : 6;
    else if (w > 0.5 && v > 0.5) g = 1;
    else if (w > 0.5 && v < 0.5) g = 3;
    else if (w < 0.5 && v > 0.5) g = 2;
    else g = 4;
    c->gindex[i] = g;
  }
}

// A column labelled by a text rather than a catalogue message.
void column(Call* c, const char* name, int32_t type, HostString* label, void* binding) {
  MsgAttr col[] = {attrInt(akDataType, type), attrString(akName, literal(name)), attrString(akLabel, label),
                   attrBinding(binding)};
  ztablecolumnrecs(c->table, col);
}

void column(Call* c, const char* name, int32_t type, int32_t labelMsg, void* binding) {
  ztablecolumn(c->table, static_cast<uint16_t>(type), name, labelMsg, binding);
}

// The binding must be a TextCell, through which the length and address of the text can change from
// row to row.
void textColumn(Call* c, const char* name, HostString* label, int32_t length, void* binding) {
  MsgAttr col[] = {attrInt(akDataType, vtCountedText), attrString(akName, literal(name)), attrString(akLabel, label),
                   attrInt(akKey085, 16), attrInt(akLength, length), attrBinding(binding)};
  ztablecolumnrecs(c->table, col);
}

// Binds the columns directly to the slots of ids, so a zidseek is enough to update the row. The
// two counters follow the order in which zidbegin gave out the slots.
void idColumns(Call* c) {
  ProcCtx* ctx = c->ctx;
  int32_t numeric = 0, character = 0;
  if (!c->haveIds) return;
  for (int32_t k = 0; k < ctx->nIdVars; ++k) {
    const HostVarInfo* info = ctx->idInfos[k];
    // Columns are named by position, ID1, ID2 and so on, while the variable's own name becomes the
    // label.
    HostString* name = hostStrFormat("ID%d", 4, {msgInt(k + 1)});
    if (info->type == kVarNumeric) {
      MsgAttr col[] = {attrPtr(akFromVariable, vtVarRef, info), attrString(akName, name),
                       attrString(akTemplate, literal("IdVars")), attrString(akLabel, c->ids.names[k]),
                       attrBinding(&c->ids.numbers[numeric++])};
      ztablecolumnrecs(c->table, col);
    } else {
      MsgAttr col[] = {attrPtr(akFromVariable, vtVarRef, info), attrString(akName, name),
                       attrString(akTemplate, literal("IdVars")), attrString(akLabel, c->ids.names[k]),
                       attrInt(akLength, c->ids.lengths[k]),
                       attrBinding(c->ids.texts + static_cast<int64_t>(character++) * c->ids.width)};
      ztablecolumnrecs(c->table, col);
    }
  }
}

// The type of the three columns follows labelForm, and setLabel must fill the matching cell:
// labelText for a character ID variable, labelValue otherwise.
void labelColumns(Call* c) {
  static const char* const kNames[3] = {"RDLabelIndex", "DDLabelIndex", "QQLabelIndex"};
  for (int k = 0; k < 3; ++k) {
    if (c->labelForm == kLabelObs) column(c, kNames[k], vtDouble, 248, &c->cells.labelValue[k]);
    else if (c->labelForm == kLabelNumericId) column(c, kNames[k], vtDouble, c->ids.names[0], &c->cells.labelValue[k]);
    else textColumn(c, kNames[k], c->ids.names[0], c->ids.lengths[0], &c->cells.labelText[k]);
  }
}

// Needs the ID values, the group text length and the short labels, so the steps that set them come
// first. Columns left out here have cells that are filled but not sent.
void defineTable(Call* c) {
  ProcCtx* ctx = c->ctx;
  c->table = ztablecreate(ctx, "PlotData", hostStrMsg(0, 332));
  Cells& k = c->cells;
  column(c, "Obs", vtInt, 82, &k.obs);
  idColumns(c);
  if (c->distances) {
    column(c, "Mahalanobis", vtDouble, 83, &k.mahalanobis);
    column(c, "RobustDist", vtDouble, 84, &k.robust);
    if (c->projected) {
      column(c, "PMahalanobis", vtDouble, 346, &k.pMahalanobis);
      column(c, "PRobustDist", vtDouble, 347, &k.pRobust);
      column(c, "DRobustDist", vtDouble, 349, &k.dRobust);
    }
    column(c, "Leverage", vtDouble, 168, &k.leverage);
    textColumn(c, "Grp", hostStrMsg(0, 254), c->grpLength, &k.grp);
    column(c, "GIndex", vtInt, 0, &k.gindex);
  }
  column(c, "RResidual", vtDouble, 86, &k.residual);
  column(c, "Outlier", vtDouble, 169, &k.outlier);
  labelColumns(c);
  if (c->fit) {
    column(c, "YVAR", vtDouble, c->summary.shortRespLabel, &k.yvar);
    column(c, "YFIT", vtDouble, 329, &k.yfit);
    column(c, "XVAR", vtDouble, c->summary.shortXLabel, &k.xvar);
    if (c->limits) {
      column(c, "YLowerCL", vtDouble, 330, &k.lower);
      column(c, "YUpperCL", vtDouble, 331, &k.upper);
    }
  }
  // Closes the column definitions; this has to happen before openTable opens the object for
  // output.
  zchecked(zmsgsend(c->table.table, nullptr, omEndColumns, 0, nullptr));
}

MsgAttr dynName(const char* name) { return attrString(akDynName, literal(name)); }

void openTable(Call* c) {
  ProcCtx* ctx = c->ctx;
  // The longest case fills all 19 entries: 2 at the start, 10 for the distance values, 2 for
  // nlevoff, 2 for ntotal and 3 at the end. Another attribute needs a larger array.
  MsgAttr rec[19];
  int32_t k = 0;
  // Must stay the first entry: the opened object comes back in it and is read from rec[0] after
  // the send.
  rec[k++] = attrObject(akArg, nullptr);
  rec[k++] = attrObject(akDataObject, c->table.table);
  if (c->distances) {
    rec[k++] = dynName("cutlev");
    rec[k++] = attrDouble(akValue, c->summary.leverageCutoff);
    rec[k++] = dynName("cutof1");
    rec[k++] = attrDouble(akValue, c->cutoff);
    rec[k++] = dynName("cutof2");
    rec[k++] = attrDouble(akValue, -c->cutoff);
    rec[k++] = dynName("nolie");
    rec[k++] = attrInt(akValue, c->summary.nolie);
    rec[k++] = dynName("nlevr");
    rec[k++] = attrInt(akValue, c->summary.nlevr);
    if (c->projected) {
      rec[k++] = dynName("nlevoff");
      rec[k++] = attrInt(akValue, c->summary.nlevoff);
    }
  }
  rec[k++] = dynName("ntotal");
  rec[k++] = attrInt(akValue, c->n);
  rec[k++] = attrString(akTemplate, literal(c->projected ? "Vorn.Durafit.PlotDataProjected" : "Vorn.Durafit.PlotData"));
  rec[k++] = attrBool(akKeyA50, true);
  // The data reference is stored in the summary, which zplotrequests receives after the rows are
  // written.
  rec[k++] = attrPtr(akDataRefOut, vtPointer, &c->summary.dataRef);
  zchecked(zmsgsend(ctx->outManager, nullptr, omOpenOutput, k, rec));
  c->table.handle = rec[0].v.p;
}

void addRow(Call* c) { ztablerow(c->table); }

// Writes one row per legend group before the observations, so a group has its entry and fixed
// place even if no observation falls into it. Everything but the group and its code is missing or
// empty, and Obs is 0.
void legendRows(Call* c) {
  const double miss = zmissing();
  Cells& k = c->cells;
  k.obs = 0;
  k.mahalanobis = k.robust = k.pMahalanobis = k.pRobust = k.dRobust = k.leverage = miss;
  k.residual = k.outlier = miss;
  k.yvar = k.yfit = k.xvar = k.lower = k.upper = miss;
  for (int l = 0; l < 3; ++l) {
    k.labelValue[l] = miss;
    setText(&k.labelText[l], c->groupText[6], 0);
  }
  // The three rows are codes 2, 3 and 4; a projected plot adds 1, 33 and 6.
  const int rows = c->projected ? 6 : 3;
  for (int g = 0; g < rows; ++g) {
    k.gindex = kGroups[g].gindex;
    setText(&k.grp, c->groupText[g], c->groupLength[g]);
    addRow(c);
  }
}

// LABEL= rules: ALL, then NONE, then OUTLIER, then LEVERAGE, else outliers
// and leverage points.
bool labelled(const uint8_t* rule, double o, double l) {
  // The positions in rule differ from the order of the tests: 0 is ALL, 3 NONE, 1 OUTLIER and 2
  // LEVERAGE. If both 1 and 2 are set, only outliers are labelled.
  if (rule[0]) return true;
  if (rule[3]) return false;
  if (rule[1]) return o > 0.5;
  if (rule[2]) return l > 0.5;
  return o > 0.5 || l > 0.5;
}

void setLabel(Call* c, int k, bool on, double value) {
  Cells& cells = c->cells;
  if (c->labelForm == kLabelCharId) {
    // In this form the first ID variable is a character one, so its slot is at the very start of
    // texts. The cell points into that slot, so the row must be added before the next zidseek.
    if (on) setText(&cells.labelText[k], c->ids.texts, c->ids.lengths[0]);
    else setText(&cells.labelText[k], c->groupText[6], 0);
  } else {
    cells.labelValue[k] = on ? value : zmissing();
  }
}

// A missing squared distance is passed on as it is, which keeps the missing value intact instead
// of taking its root.
double rootOrMissing(double d2) { return zismiss(d2) ? d2 : std::sqrt(d2); }

void observationRows(Call* c) {
  ProcCtx* ctx = c->ctx;
  const McdBlock* mcd = ctx->mcdBlock;
  const int64_t n = c->n;
  Cells& k = c->cells;
  const double miss = zmissing();
  k.mahalanobis = k.robust = k.pMahalanobis = k.pRobust = k.dRobust = miss;
  // Without distances these two stay 0 for all rows, so labelled picks an observation only under
  // ALL.
  k.leverage = k.outlier = 0.0;
  KeptReader reader;
  // The kept rows are walked again just for the record positions that zidseek needs; the numbers
  // come from the arrays of firstPass.
  if (c->haveIds) zkeptbegin(&reader, ctx);
  for (int32_t i = 0; i < c->n; ++i) {
    if (c->haveIds) {
      const uint8_t* row = zkeptnext(&reader);
      int32_t position;
      // The record position is a 4-byte integer 8 bytes into the ID slot. Copying it avoids any
      // assumption about the alignment of the row.
      std::memcpy(&position, row + static_cast<size_t>(ctx->idSlot) * kSlotBytes + 8, 4);
      zidseek(ctx, &c->ids, position);
    }
    if (c->distances) {
      k.mahalanobis = rootOrMissing(mcd->mcdDistances[i]);
      if (c->projected) {
        // The same run of robust distances feeds PRobustDist here and RobustDist otherwise;
        // defineTable makes only the matching column.
        k.pRobust = rootOrMissing(mcd->mcdDistances[n + i]);
        k.pMahalanobis = rootOrMissing(mcd->subspaceD2[i]);
        k.dRobust = rootOrMissing(mcd->orthD2[i]);
      } else {
        k.robust = rootOrMissing(mcd->mcdDistances[n + i]);
      }
      k.leverage = 1.0 - mcd->mcdDistances[2 * n + i];
    }
    if (c->fit) {
      k.yvar = c->yvar[i];
      k.xvar = c->xvar[i];
      k.yfit = c->yfit[i];
      if (c->limits) {
        k.lower = c->lower[i];
        k.upper = c->upper[i];
      }
    }
    // Observations are numbered from 1, which keeps them apart from the legend rows with 0.
    k.obs = i + 1;
    k.residual = c->residual[i];
    if (c->distances) {
      k.outlier = 1.0 - c->weight[i];
      k.gindex = c->gindex[i];
      const int g = groupPosition(k.gindex);
      setText(&k.grp, c->groupText[g], c->groupLength[g]);
    }
    double value = i + 1.0;
    // Read after zidseek, so this is the ID value of the current observation.
    if (c->labelForm == kLabelNumericId) value = c->ids.numbers[0];
    setLabel(c, 0, labelled(ctx->rdLabel, k.outlier, k.leverage), value);
    setLabel(c, 1, labelled(ctx->ddLabel, k.outlier, k.leverage), value);
    // The QQ label is left missing or empty in the data for all observations.
    setLabel(c, 2, false, value);
    addRow(c);
  }
}

void allocate(Call* c) {
  ProcCtx* ctx = c->ctx;
  const int64_t n = c->n;
  if (c->fit) {
    const int64_t per = c->limits ? 5 : 3;
    // With 100 observations, 4 design columns and limits this is 5 * 100 + 5 = 505 doubles, and
    // work starts at element 500.
    double* b = static_cast<double*>(zfitalloc(ctx, 8 * (per * n + (c->limits ? ctx->nDesignCols + 1 : 0))));
    c->yvar = b;
    c->yfit = b + n;
    c->xvar = b + 2 * n;
    if (c->limits) {
      c->upper = b + 3 * n;
      c->lower = b + 4 * n;
      c->work = b + 5 * n;
    }
  }
  if (c->lts) {
    // Borrowed from the LTS block, which is why release leaves the weights alone in that case.
    c->weight = ctx->ltsBlock->weights;
    c->residual = ctx->ltsBlock->stdResiduals;
  } else {
    // The residual array belongs to the context: it is created once, reused by later calls and not
    // freed by release.
    if (!ctx->obsWorkResidual) ctx->obsWorkResidual = static_cast<double*>(zfitalloc(ctx, 8 * n));
    c->residual = ctx->obsWorkResidual;
    c->weight = static_cast<double*>(zfitalloc(ctx, 8 * n));
  }
  if (c->distances) {
    // One code per observation, filled by counts and turned into a text by observationRows.
    c->gindex = static_cast<int32_t*>(zfitalloc(ctx, 4 * n));
    groupTexts(c);
  }
}

void release(Call* c) {
  HostPool* pool = c->ctx->fitPool;
  // Frees what allocate obtained for this call alone. The address in yvar covers the whole fit
  // block, and borrowed LTS weights are passed over.
  for (void* p : {static_cast<void*>(c->yvar), static_cast<void*>(c->lts ? nullptr : c->weight),
                  static_cast<void*>(c->gindex), static_cast<void*>(c->textArea)})
    if (p) zpoolfree(pool, p);
}

}  // namespace

double zplotcutoff(double cutoff) {
  // A cutoff of 2.5 is kept, while 0, -1, infinity and NaN all become 3. No warning is given here.
  if (!std::isfinite(cutoff) || cutoff < kTiny) return 3.0;
  return cutoff;
}

void zplotdata(ProcCtx* ctx) {
  Call c{};
  c.ctx = ctx;
  c.n = ctx->nObsUsed;
  c.lts = ctx->methodLTS != 0;
  responseTexts(&c);

  // The request is written back to the context and survives only if an RD or DD plot is wanted.
  // From here on, distances implies that mcdBlock is read, so it must exist.
  ctx->plotNeedsRD = ctx->plotNeedsRD && (ctx->plotRD || ctx->plotDD) ? 1 : 0;
  c.distances = ctx->plotNeedsRD != 0;
  c.cutoff = zplotcutoff(ctx->cutoff);
  c.summary.cutoff = c.cutoff;
  if (c.distances) {
    const McdBlock* mcd = ctx->mcdBlock;
    c.projected = mcd->droppedCount > 0;
    c.summary.droppedCount = mcd->droppedCount;
    // Distances within the subspace have their own leverage cutoff once columns have been dropped.
    c.summary.leverageCutoff = c.projected ? mcd->projLeverageCutoff : mcd->leverageCutoff;
  }

  c.fit = ctx->plotFit != 0;
  if (c.fit) {
    regressorTexts(&c);
    if (ctx->plotLimits) {
      c.covB = covarianceOf(ctx);
      // Without a covariance the fit plot is still made. The limits are switched off in the
      // context as well, so later readers of the flag agree with the table.
      if (!c.covB) {
        zwarn(ctx, msg724::kFitplotNoCovariance);
        ctx->plotLimits = 0;
      } else {
        // The two-sided normal quantile: alpha = 0.05 asks for the 0.975 point, about 1.96.
        c.z = znormquant(1.0 - 0.5 * ctx->alpha);
      }
    }
    c.limits = ctx->plotLimits != 0;
  }
  // For LTS the scale stays 0, which is harmless because firstPass does not divide by it there.
  if (!c.lts) c.scale = *fitScaleOf(ctx);

  allocate(&c);
  // counts reads the weights that this pass computes, and both need the arrays from allocate, so
  // the three calls must keep this order.
  firstPass(&c);
  if (c.distances) counts(&c);

  // If the ID values cannot be set up, the table is made without ID columns and labelForm keeps
  // its zero value, so labels fall back to observation numbers.
  c.haveIds = ctx->idOn && ctx->nIdVars > 0 && zidbegin(ctx, &c.ids, "PlotData");
  if (c.haveIds) c.labelForm = ctx->idInfos[0]->type == kVarNumeric ? kLabelNumericId : kLabelCharId;

  defineTable(&c);
  openTable(&c);
  if (c.distances) legendRows(&c);
  observationRows(&c);
  // The table is complete and closed before the graph requests that draw on it are sent.
  ztableclose(ctx, c.table);

  zplotrequests(ctx, &c.summary);
  release(&c);
  // After a failed zidbegin there is nothing to free, as it has already released its own parts.
  if (c.haveIds) {
    zidendmap(&c.ids);
    zidfree(ctx, &c.ids);
  }
}
