// ztests: one TEST statement of a BY group: its label, the tested columns,
// the Rho refit and the Rn2 form, and the table "Tests" or "MultiTests".
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fitmeasures/fit_measures.h"
#include "fitmeasures/tests.h"
#include "frame/fit/fit.h"
#include "frame/host_services.h"
#include "frame/lifecycle/phases.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/pool.h"
#include "host/session.h"
#include "host/strings.h"
#include "model/model_desc.h"
#include "model/names/effect_names.h"
#include "numeric/basic.h"
#include "numeric/distributions.h"

namespace {

// Carries out one TEST statement on the estimates the fit kept. ztests builds the label, marks the
// tested columns, runs the Rho refit of method M or MM and the Rn2 sweep, then prints one table.
// The steps share ctx->testBlock: the marks, degrees of freedom and statistics pass through it to
// the table. Label and marks must come first, since the refits and the sweep read both.
constexpr int32_t kEffectsSlot = 1;
constexpr int32_t kLabelSlot = 2;
constexpr int kFlagRho = 1, kFlagRn2 = 2, kFlagFinite = 3;
// The label follows a blank in the 256 characters of testLabel.
constexpr int32_t kLabelMax = static_cast<int32_t>(sizeof(ProcCtx::testLabel)) - 1;

// Stores the label with its leading blank, which testLabelLen counts: "abc" becomes " abc" with
// length 4. A length of 0 means no label, and the table is then titled "Test".
void setLabel(ProcCtx* ctx, const StmtNode* test) {
  std::memset(ctx->testLabel, ' ', sizeof ctx->testLabel);
  ctx->testLabelLen = 0;
  const StmtSlot* s = stmtSlot(test, kLabelSlot);
  int16_t length = 0;
  // The label item begins with a 16-bit length, followed directly by the text; memcpy reads it
  // without relying on alignment.
  if (s && s->items) std::memcpy(&length, s->items, sizeof length);
  if (length > 0) {
    const int32_t l = std::min<int32_t>(length, kLabelMax);
    std::memcpy(ctx->testLabel + 1, static_cast<const char*>(s->items) + sizeof length, static_cast<size_t>(l));
    ctx->testLabelLen = l + 1;
  } else if (ctx->nTestStmts > 1) {
    // Unlabelled statements are told apart by their position in the group: the second becomes "
    // 2", of length 2.
    const int32_t n = hostFormatText(ctx->testLabel, static_cast<int32_t>(sizeof ctx->testLabel), " %i",
                                     {msgInt(ctx->testIndex)});
    std::memset(ctx->testLabel + n, ' ', sizeof ctx->testLabel - static_cast<size_t>(n));
    ctx->testLabelLen = n;
  }
}

// Marks the columns of every model effect the statement names.
void markTested(ProcCtx* ctx, const StmtNode* test) {
  TestBlock* tb = ctx->testBlock;
  ModelDesc* m = ctx->designCtx->model;
  const StmtSlot* s = stmtSlot(test, kEffectsSlot);
  tb->testModel = m;
  tb->testEffectCount = s ? s->v.list.count : 0;
  tb->testEffects = s ? static_cast<EffectSpec**>(s->items) : nullptr;
  // Two bytes per column, zero-filled, so a column that no named effect covers stays unmarked.
  tb->testedFlags = static_cast<int16_t*>(zfitalloc(ctx, 2 * static_cast<int64_t>(m->colCount)));
  for (int32_t e = 0; e < tb->testEffectCount; ++e) {
    int32_t first = -1, count = 0;
    // A name that matches no effect of the model marks nothing; if no name matches, ztests ends at
    // its testable check.
    if (!zfindeffect(tb->testEffects[e], m, nullptr, &first, &count)) continue;
    for (int32_t r = first; r < first + count; ++r) {
      const EffectRec& rec = m->effects[r];
      for (int32_t j = 0; j < rec.colCount; ++j) tb->testedFlags[rec.firstCol + j] = 1;
    }
  }
}

// The table's numeric columns are bound to these fields, so each row is made by overwriting the
// same Row and calling ztablerow.
struct Row {
  double statistic, lambda;
  int32_t df;
  double chiSq, prob;
};

void table(ProcCtx* ctx, const StmtNode* test, bool covValid) {
  TestBlock* tb = ctx->testBlock;
  const bool multi = ctx->nTestStmts > 1 || (ctx->testLabelLen > 0 && stmtSlot(test, kLabelSlot) != nullptr);
  HostString* label = ctx->testLabelLen > 0 ? hostStrMsgArgs(724, 459, {ztestlabelarg(ctx)})
                                            : hostStrLiteral("Test", -1);
  DataTable t = ztablecreate(ctx, "Tests", label);
  // This buffer is bound to the Name column and rewritten for each row, so it must live until the
  // table is closed.
  auto* name = static_cast<char*>(zfitalloc(ctx, 8));
  Row row{};
  if (multi) {
    MsgAttr dyn[] = {attrString(akDynName, hostStrLiteral("tlabel", -1)),
                     attrString(akValue, hostStrLiteral(ctx->testLabel, ctx->testLabelLen))};
    zchecked(zsendv(t.table, omSetDynamic, dyn));
    // The width counts the label without its leading blank.
    const int32_t width = std::max(16, std::min(ctx->testLabelWidth, kLabelMax) + 1);
    MsgAttr col[] = {attrInt(akDataType, vtFixedChars), attrString(akName, hostStrLiteral("TestLabel", -1)),
                     attrInt(akLength, width), attrString(akLabel, hostStrMsg(0, 458)), attrBinding(ctx->testLabel)};
    ztablecolumnrecs(t, col);
  }
  MsgAttr nameCol[] = {attrInt(akDataType, vtFixedChars), attrString(akName, hostStrLiteral("Name", -1)),
                       attrInt(akLength, 8), attrString(akLabel, hostStrMsg(0, 155)), attrBinding(name)};
  ztablecolumnrecs(t, nameCol);
  ztablecolumn(t, vtDouble, "Statistics", 156, &row.statistic);
  ztablecolumn(t, vtDouble, "Lambda", 157, &row.lambda);
  ztablecolumn(t, vtInt, "DF", 40, &row.df);
  ztablecolumn(t, vtDouble, "ChiSq", 45, &row.chiSq);
  ztablecolumn(t, vtDouble, "ProbChiSq", 46, &row.prob);
  ztableopen(ctx, t, multi ? "vorn.Durafit.MultiTests" : "vorn.Durafit.Tests");

  if (tb->wantRho) {
    std::memcpy(name, "Rho     ", 8);
    row.df = tb->rhoDf;
    if (ctx->methodMM) tb->lambda = ctx->mmBlock->lambda;
    // Without a reduced objective or degrees of freedom the row still appears, with missing
    // values; the test also keeps rhoDf of 0 out of the division below.
    if (zismiss(tb->rhoReduced) || tb->rhoDf < 1) {
      row.statistic = row.lambda = row.chiSq = row.prob = zmissing();
    } else {
      // A reduced objective slightly below the full one gives 0, not a negative statistic. With
      // objectives 12 and 10, 2 degrees of freedom and lambda 0.8, Statistics is 2 and ChiSq is 2
      // * 2 / 0.8 = 5.
      row.statistic = std::fmax(0.0, 2.0 * (tb->rhoReduced - tb->rhoFull) / tb->rhoDf);
      row.lambda = tb->lambda;
      // Statistics is already divided by the degrees of freedom.
      row.chiSq = tb->rhoDf * row.statistic / row.lambda;
      row.prob = zchisqtail(row.chiSq, tb->rhoDf);
    }
    ztablerow(t);
  }
  if (tb->wantRn2 && covValid) {
    std::memcpy(name, "Rn2     ", 8);
    // Rn2 is itself the chi-square value, so it fills both columns, and Lambda does not apply.
    row = Row{tb->rn2, zmissingdash(), tb->rn2Df, tb->rn2, zchisqtail(tb->rn2, tb->rn2Df)};
    ztablerow(t);
  }
  ztableclose(ctx, t);
  zpoolfree(ctx->fitPool, name);
}

}  // namespace

HostMsgArg ztestlabelarg(const ProcCtx* ctx) { return msgText(ctx->testLabel, ctx->testLabelLen); }

// Returns 0 on success and 1 when there is no result, the reverse of the refits and the sweep,
// whose 0 means failure.
int32_t ztests(ProcCtx* ctx, StmtNode* test) {
  TestBlock* tb = ctx->testBlock;
  const int32_t p = ctx->designCtx->model->colCount;
  ++ctx->testIndex;
  setLabel(ctx, test);
  markTested(ctx, test);
  tb->wantRho = stmtFlag(test, kFlagRho);
  tb->wantRn2 = stmtFlag(test, kFlagRn2);
  // A statement that names neither test asks for both.
  if (!tb->wantRho && !tb->wantRn2) tb->wantRho = tb->wantRn2 = 1;
  ctx->asymptoticLambda = !stmtFlag(test, kFlagFinite);

  // Each statement starts again from the full fit's copies, whatever parmEstimate and parmMap hold
  // by now.
  std::memcpy(ctx->parmEstimate, ctx->fitEstimate, 8 * static_cast<size_t>(p));
  std::memcpy(ctx->parmMap, ctx->depMap, 4 * static_cast<size_t>(p));
  bool testable = false;
  // A tested column counts only if its map entry is not negative, the same condition by which
  // ztestsweep counts rn2Df.
  for (int32_t j = 0; j < p; ++j) testable = testable || (tb->testedFlags[j] == 1 && ctx->parmMap[j] >= 0);
  if (!testable) {
    hostMsgIssue(724, msg724::kTestNothingTestable, {ztestlabelarg(ctx)});
    return 1;
  }

  const bool covValid = ctx->methodM ? ctx->mBlock->covValid : ctx->mmBlock->covValid;
  int32_t status = 0;
  if (ctx->methodM && tb->wantRho) {
    const uint8_t fixed = ctx->mBlock->fixedScale;
    // The scale is held fixed during the M refit only; the saved flag is put back whatever the
    // refit returns.
    ctx->mBlock->fixedScale = 1;
    status = ztestnumm(ctx);
    ctx->mBlock->fixedScale = fixed;
  } else if (ctx->methodMM && tb->wantRho) {
    status = ztestnummm(ctx);
  }
  // The sweep's status replaces that of the refit, so a failed Rho refit does not suppress the
  // table when Rn2 is available.
  if (tb->wantRn2 && covValid) status = ztestsweep(ctx);
  if (status == 0) {
    hostMsgIssue(724, msg724::kTestNotComputed, {ztestlabelarg(ctx)});
    return 1;
  }
  if (ctx->printOn) table(ctx, test, covValid);
  return 0;
}
