// Why the leverage analysis cannot use every regressor direction: the
// equations of aliased design columns and of regressors the final MCD
// scatter found dependent, the DroppedComponents table and the notes.
#include <cmath>
#include <cstring>

#include "frame/method_blocks.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/tables.h"
#include "host/kernel.h"
#include "host/msg_attr.h"
#include "host/msg_ids.h"
#include "host/strings.h"
#include "mcd/mcd_run.h"
#include "model/model_desc.h"
#include "numeric/packed_size.h"

namespace {

HostString* nameOf(const ModelDesc* md, int32_t j) {
  const char* s = md->colNames ? md->colNames[j] : nullptr;
  return hostStrLiteral(s ? s : "", s ? static_cast<int32_t>(std::strlen(s)) : 0);
}

// Creates the equation object, attaches its note and returns the object. The caller must release
// it with omRelease once the equations are sent.
void* openEquations(McdRun* run, const char* name, int32_t label, const char* noteName, HostString* note) {
  ProcCtx* ctx = run->ctx;
  MsgAttr create[] = {attrText(akClassFamily, "elv", 3),
                      attrText(akClassName, "equation", 8),
                      attrObject(akNewObject, nullptr),
                      attrInt(akKey094, -1),
                      attrString(akTemplate, hostStrLiteral("Vorn.Durafit.Equation", 21)),
                      attrString(akName, hostStrLiteral(name, static_cast<int32_t>(std::strlen(name)))),
                      attrString(akLabel, hostStrMsg(0, label))};
  zchecked(zsendv(ctx->outManager, omCreate, create));
  MsgAttr rec[] = {attrString(akName, hostStrLiteral(noteName, static_cast<int32_t>(std::strlen(noteName)))),
                   attrInt(akKey173, 3), attrChar(akJustify, 'l'), attrString(akText, note)};
  zchecked(zsendv(ctx->outManager, omAddNote, rec));
  // The new object is read back from the akNewObject entry, so this index must follow if the order
  // of the create list changes.
  return create[2].v.p;
}

// Design column j = B(j, 0) + sum of B(j, k) column k; coefficients at or
// below the threshold count as 0.
void equation(McdRun* run, void* object, int32_t j) {
  const ProcCtx* ctx = run->ctx;
  const ModelDesc* md = ctx->designCtx->model;
  // Row j of the packed triangle holds the intercept first, then the coefficients of columns 1 to
  // j - 1. For j = 3 it starts at 6, with columns 1 and 2 at 7 and 8.
  const double* row = ctx->depRows + zpacksize(j);
  const double threshold = 10.0 * ctx->singular;
  MsgAttr begin[] = {attrString(akEqName, nameOf(md, j)),
                     attrDouble(akEqCoef, std::fabs(row[0]) <= threshold ? 0.0 : row[0])};
  zchecked(zsendv(object, omBeginEquation, begin));
  for (int32_t k = 1; k < j; ++k) {
    // Small terms are left out of the equation altogether, whereas a small intercept is still
    // sent, as 0. The negated test also skips a NaN coefficient.
    if (!(std::fabs(row[k]) > threshold)) continue;
    double coef = row[k];
    HostString* term = nameOf(md, k);
    // The entry carries the addresses of coef and term, so both must stay alive until the send
    // below returns.
    MsgAttr entry[] = {attrInt(akTermCount, 1), attrPtr(akTermCoefs, vtDoubleArray, &coef),
                       attrPtr(akTermNames, vtPointer, &term)};
    zchecked(zsendv(object, omAddEntry, entry));
  }
}

}  // namespace

void zmcddependence(McdRun* run) {
  ProcCtx* ctx = run->ctx;
  McdBlock* b = run->b;
  // m counts the intercept column and p the regressors analysed, so with nothing aliased m = p +
  // 1. With m = 6 and p = 4 one column is aliased, and its map entry is negative.
  if (run->m > run->p + 1) {
    void* eq = openEquations(run, "DependenceEquations", 433, "DependenceEquationNote", hostStrMsg(0, 434));
    for (int32_t j = 1; j < run->m; ++j)
      if (run->map[j] < 0) equation(run, eq, j);
    zchecked(omRelease(eq));
  }
  if (b->droppedCount != 0.0) {
    int32_t off = 0;
    for (int32_t i = 0; i < run->n; ++i)
      if (b->orthD2[i] > 0.0) ++off;
    // The percentage of observations with no orthogonal distance: 5 of 50 off the plane give 90.
    // The factor 100.0 comes first so that the division is not done in integers.
    const double onPlane = 100.0 - 100.0 * off / run->n;
    HostString* note = hostStrMsgArgs(724, 436, {msgDouble(onPlane), msgDouble(100.0 * b->trimFraction)});
    void* eq = openEquations(run, "MCDDependenceEquations", 435, "MCDDependenceEquationNote", note);
    for (int32_t k = 0; k < run->p; ++k)
      if (run->marks[k] == '0') equation(run, eq, b->columns[k]);
    zchecked(omRelease(eq));
  }
  if (b->depMismatch != 0) zmcdwarn(run, msg724::kMcdDependentCountDiffers);
  if (ctx->offPlaneCoef) {
    b->centerMode = 1;
    zmcdcenter(ctx, run->marks);
  }
  // Reached on each call, even when only one of the two groups of equations was written.
  hostMsgIssue(724, msg724::kDependenceEquations);
}
