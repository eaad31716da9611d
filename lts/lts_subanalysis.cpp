// With SUBANALYSIS, how the LTS search went: its groups and C-step settings,
// the best candidates after the first (and merged) stage, and the h
// observations of the final fit.
#include <cstring>

#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/tables/tables.h"
#include "host/msg_attr.h"
#include "host/strings.h"
#include "lts/lts_fit.h"
#include "lts/lts_search.h"
#include "lts/toolkit.h"
#include "numeric/basic.h"

namespace {

// Reports how the search went, when SUBANALYSIS is on, without changing its results. The search
// calls in a fixed order: the set-up tables once group sizes and subset counts are settled, the
// best candidates after the first and merged stages, and the chosen observations after the final
// stage. Tables work through bound storage: columns are tied to the addresses of locals, a
// CandidateRow or w->tableRow, then each row is sent by filling that storage and calling
// ztablerow.
constexpr int32_t kMergedCsteps = 5;
constexpr int32_t kBestHalfMaxN = 5000;

HostString* literal(const char* text) { return hostStrLiteral(text, static_cast<int32_t>(std::strlen(text))); }

// The column keeps the address, not the value, so the bound variable must live until the table is
// closed and be set before each ztablerow.
void intColumn(DataTable& t, const char* name, int32_t* binding) { ztablecolumn(t, vtInt, name, 0, binding); }

// Group (when wanted), Index, ObjectiveValue and one column per parameter.
struct CandidateRow {
  int32_t group, index;
  double objective;
  char control;
};

void candidateColumns(ProcCtx* ctx, LtsWork* w, DataTable& t, CandidateRow* row, bool withGroup) {
  if (withGroup) intColumn(t, "Group", &row->group);
  intColumn(t, "Index", &row->index);
  ztablecolumn(t, vtDouble, "ObjectiveValue", 0, &row->objective);
  for (int32_t k = 0; k < w->p; ++k) {
    HostString* name = ctx->colNameStrings[k];
    // Column k reads w->tableRow[k], so the columns follow the order of the coefficients and
    // tableRow needs room for p doubles.
    MsgAttr col[] = {attrInt(akDataType, vtDouble), attrString(akName, name), attrString(akTemplate, literal("Col")),
                     attrString(akLabel, name), attrBinding(w->tableRow + k)};
    ztablecolumnrecs(t, col);
  }
}

// The slots of a list up to NBEST and to the first empty one.
void listRows(LtsWork* w, DataTable& t, CandidateRow* row, const LtsCandidates& l, int32_t group) {
  const int32_t p = w->p;
  for (int32_t j = 0; j < w->block->nbest && j < kListSlots; ++j) {
    const double* c = l.coef + static_cast<int64_t>(j) * p;
    // Offers keep a list packed from the front and unused slots hold missing coefficients, so the
    // first missing one ends the list.
    if (zismiss(c[0])) return;
    row->group = group;
    row->index = j + 1;
    row->objective = l.obj[j];
    // Marks the first row of every group after the first: with three groups, the rows with Index 1
    // of groups 2 and 3. A single list passes group 0 and is never marked.
    row->control = group > 1 && j == 0 ? '1' : ' ';
    zdcopy(p, c, 1, w->tableRow, 1);
    ztablerow(t);
  }
}

void note(ProcCtx* ctx, HostString* text) {
  MsgAttr rec[] = {attrString(akText, text), attrChar(akJustify, 'c'), attrInt(akKey118, 1), attrInt(akKey173, 2)};
  zchecked(zsendv(ctx->outManager, omAddNote, rec));
}

}  // namespace

// Without subgroups the whole data set is shown as one group. With 700 observations, a subgroup
// size of 300, at least two subgroups allowed and nrep 500, there are two rows of size 350 with
// 250 subsets each.
void zltssetup(ProcCtx* ctx, LtsWork* w, const LtsSubgroups* sg, int32_t firstCount, int32_t finalLimit) {
  LtsBlock* o = w->block;
  if (!o->subAnalysis) return;
  const int32_t k = sg ? sg->k : 1;
  int32_t group = 0, size = 0, subsets = 0;
  DataTable t = ztablecreate(ctx, "Groups", hostStrMsg(724, 246));
  intColumn(t, "Group", &group);
  intColumn(t, "Groupsize", &size);
  intColumn(t, "Subset", &subsets);
  ztableopen(ctx, t, "Vorn.Durafit.Groups");
  for (int32_t g = 0; g < k; ++g) {
    group = g + 1;
    size = sg ? sg->sizes[g] : w->n;
    // A single group shows the count as first set: nrep itself with one
    // subgroup, before its cap by C(size, p).
    subsets = !sg ? firstCount : k == 1 ? sg->nrep : sg->counts[g];
    ztablerow(t);
  }
  ztableclose(ctx, t);

  void* f = zltsfactoid(ctx, "CStep", "Vorn.Durafit.CStep", 128);
  o->factoid = f;
  zltsentryint(f, 129, o->cstep);
  // The limit of the stage that follows the first: the merged stage with subgroups, else the final
  // one. The constant repeats the one in lts_search.cpp, and the two must change together.
  zltsentryint(f, 130, sg ? kMergedCsteps : finalLimit);
  if (sg) zltsentryint(f, 131, finalLimit);
  // Every group keeps its own list, so 5 groups with nbest 10 give 50 candidates.
  zltsentryint(f, 132, o->nbest * k);
  zltsentryint(f, 133, sg && w->n > 10000 ? 2 : o->nbest);
  zltsfactoidend(f);
  o->factoid = nullptr;
}

// k has two meanings: with lists it is the number of groups, with single it only selects the
// title.
void zltsbest(ProcCtx* ctx, LtsWork* w, const LtsCandidates* lists, const LtsCandidates* single, int32_t k) {
  if (!w->block->subAnalysis) return;
  CandidateRow row{};
  const int32_t nbest = w->block->nbest;
  if (lists) {
    DataTable t = ztablecreate(ctx, "BestSubEstimates", hostStrMsg(724, 244));
    candidateColumns(ctx, w, t, &row, true);
    MsgAttr control[] = {attrInt(akDataType, vtFixedChars), attrString(akName, literal("Control")),
                         attrInt(akLength, 1), attrBinding(&row.control)};
    ztablecolumnrecs(t, control);
    MsgAttr dyn[] = {attrString(akDynName, literal("nbest")),
                     attrString(akValue, hostStrFormat("%i", 2, {msgInt(nbest)}))};
    zchecked(zsendv(t.table, omSetDynamic, dyn));
    ztableopen(ctx, t, "Vorn.Durafit.BestSubEstimates");
    for (int32_t g = 0; g < k; ++g) listRows(w, t, &row, lists[g], g + 1);
    ztableclose(ctx, t);
    return;
  }
  DataTable t = ztablecreate(ctx, "BestEstimates", hostStrMsg(724, 245));
  candidateColumns(ctx, w, t, &row, false);
  MsgAttr dyn[] = {attrString(akDynName, literal("Title")),
                   attrString(akValue, hostStrMsgArgs(724, k == 1 ? 124 : 123, {msgInt(nbest)}))};
  zchecked(zsendv(t.table, omSetDynamic, dyn));
  ztableopen(ctx, t, "Vorn.Durafit.BestEstimates");
  listRows(w, t, &row, *single, 0);
  ztableclose(ctx, t);
}

void zltsbesthalf(ProcCtx* ctx, LtsWork* w) {
  LtsBlock* o = w->block;
  // bestObj still at its starting value means no final refit was regular, so bestSubset holds
  // nothing from this search.
  if (!o->subAnalysis || w->bestObj == kLargest) return;
  const int32_t n = w->n, h = w->h;
  if (n > kBestHalfMaxN) {
    note(ctx, hostStrMsgArgs(724, 135, {msgInt(o->lastCsteps)}));
    return;
  }
  note(ctx, hostStrMsg(724, 134));
  // Sorting a copy leaves bestSubset in its selection order; front is free for this because the
  // C-steps are over.
  for (int32_t i = 0; i < h; ++i) w->front[i] = o->bestSubset[i];
  zshelli(1, h, w->front);
  auto* cells = static_cast<double*>(zltsalloc(ctx, w, h, sizeof(double)));
  // Row indices count from 0 and the shown observation numbers from 1, so index 0 appears as 1.
  // The cells are doubles because the matrix is sent as a double array.
  for (int32_t i = 0; i < h; ++i) cells[i] = w->front[i] + 1.0;
  MsgAttr m[] = {attrString(akTemplate, literal("Vorn.Durafit.BestHalf")),
                 attrString(akName, literal("BestHalf")),
                 attrString(akLabel, hostStrMsg(724, 136)),
                 attrPtr(akMatrixData, vtDoubleArray, cells),
                 attrInt(akRows, 1),
                 attrInt(akCols, h),
                 attrText(akMatrixForm, "rb", 2),
                 attrInt(akKey116, o->nDigits + 1),
                 attrInt(akKey189, 0),
                 attrInt(akKey118, 1),
                 attrInt(akKey173, 1)};
  zchecked(zsendv(ctx->outManager, omMatrixTable, m));
}
