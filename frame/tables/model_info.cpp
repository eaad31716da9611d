// zmodelinfo: the ModelInfo factoid, the NObs and ClassLevels tables, the
// constructed-effect information and the ParmInfo table of a fit.
#include <cstring>

#include "frame/fit/fit.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/msg_send.h"
#include "frame/proc_ctx.h"
#include "frame/tables/data_table.h"
#include "frame/tables/tables.h"
#include "host/kernel.h"
#include "host/msg_attr.h"
#include "host/msg_ids.h"
#include "host/services.h"
#include "host/strings.h"
#include "model/model_desc.h"

// Reports what was fitted and from how many observations. zmodelinfo settles the method name first
// and stores it in the context, where the factoid reads it, and then publishes the parts one after
// another on ctx->outManager. The factoid has its own entry helpers here, because an entry may
// carry a second value with a variable's label. The observation table uses the shared table
// functions and sends its rows by changing bound variables.
void zceinfo(void* outManager, ModelDesc* m);

namespace {

HostString* literal(const char* text) { return hostStrLiteral(text, static_cast<int32_t>(std::strlen(text))); }

// Accepts null, so optional variables can be tested without a check at the caller.
bool hasLabel(const HostVarInfo* v) { return v && v->labelLength > 0; }

// The name of the first method whose switch is on, in the order M, MM, LTS, S.
}  // namespace

// A method counts only if its block exists too; otherwise the next one is tried. Null means that
// none qualified, and zmodelinfo then aborts the procedure.
const char* zmethodname(const ProcCtx* ctx) {
  if (ctx->methodM && ctx->mBlock) return ctx->mBlock->methodName;
  if (ctx->methodMM && ctx->mmBlock) return ctx->mmBlock->methodName;
  if (ctx->methodLTS && ctx->ltsBlock) return ctx->ltsBlock->methodName;
  if (ctx->methodS && ctx->sBlock) return ctx->sBlock->methodName;
  return nullptr;
}

namespace {

struct Factoid {
  void* object;
  // Decided once together with the template, so that second values go only to the form with a
  // label column.
  bool labels;
};

void entry(const Factoid& f, int32_t label, MsgAttr value) {
  MsgAttr rec[] = {attrString(akLabel, hostStrMsg(724, label)), value};
  zchecked(zsendv(f.object, omAddEntry, rec));
}

// The second value of the entry before: the label, or a blank when the
// label column is on and there is none (`blank` false: nothing then).
void second(const Factoid& f, const char* label, int32_t length, bool blank) {
  if (!f.labels) return;
  if (length <= 0 && !blank) return;
  // This record has no label of its own and names column 2, so the call must directly follow the
  // entry it completes.
  MsgAttr rec[] = {attrInt(akValueColumn, 2),
                   attrString(akValue, length > 0 ? hostStrLiteral(label, length) : hostStrLiteral(" ", 1))};
  zchecked(zsendv(f.object, omAddEntry, rec));
}

// Here v must not be null; both callers test it first. A variable without a label gets no second
// value, not even a blank.
void varEntry(const Factoid& f, int32_t label, const HostVarInfo* v) {
  entry(f, label, attrString(akValue, hostStrLiteral(v->name, v->nameLength)));
  second(f, v->label, v->labelLength, false);
}

// CLASS variables can be listed without appearing in an effect, so classCount alone does not
// answer this.
bool classInEffects(const ModelDesc* m) {
  for (int32_t e = 0; e < m->effectCount; ++e)
    if (m->effects[e].classCount > 0) return true;
  return false;
}

void modelInfoFactoid(ProcCtx* ctx) {
  const ModelDesc* m = ctx->designCtx->model;
  const HostVarInfo* y = ctx->respInfo;
  // One label is enough to choose the wider template. The offset's label counts only while
  // offsetOn is set, the same condition under which its entry is written.
  const bool labels = ctx->dataLabel.length > 0 || hasLabel(y) || hasLabel(ctx->weightInfo) ||
                      (ctx->offsetOn && hasLabel(ctx->offsetInfo));
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "factoid", 7),
      attrObject(akNewObject, nullptr),
      attrString(akTemplate, literal(labels ? "Vorn.Durafit.ModelInfoLabel" : "Vorn.Durafit.ModelInfo")),
  };
  zchecked(zsendv(ctx->outManager, omCreate, create));
  const Factoid f{create[2].v.p, labels};
  MsgAttr attrs[] = {attrString(akName, literal("ModelInfo")), attrString(akKey10B, hostStrMsg(724, 47)),
                     attrString(akLabel, hostStrMsg(724, 47))};
  zchecked(omSetAttrs(f.object, 3, attrs));

  entry(f, 48, attrString(akValue, hostStrLiteral(ctx->dataName.text, ctx->dataName.length)));
  second(f, ctx->dataLabel.text, ctx->dataLabel.length, true);
  // Without response information the name is empty with length 0, and the entry is still written.
  const char* yName = y ? y->name : "";
  const int32_t yLength = y ? y->nameLength : 0;
  // The choice between messages 50 and 51 follows ylog, and the response name is filled in as the
  // argument.
  entry(f, 49, attrString(akValue, hostStrMsgArgs(724, ctx->ylog ? 50 : 51, {msgText(yName, yLength)})));
  second(f, y ? y->label : nullptr, y ? y->labelLength : 0, true);
  if (ctx->weightInfo) varEntry(f, 52, ctx->weightInfo);
  if (ctx->offsetOn && ctx->offsetInfo) varEntry(f, 54, ctx->offsetInfo);
  // The total comes first and the split follows only if some effect uses a CLASS variable: 3
  // continuous and 2 CLASS variables give 5, then 3 and 2.
  entry(f, 55, attrLong(akValue, m->contCount + m->classCount));
  if (classInEffects(m)) {
    entry(f, 56, attrLong(akValue, m->contCount));
    entry(f, 57, attrLong(akValue, m->classCount));
  }
  entry(f, 58, attrLong(akValue, ctx->nObsUsed));
  if (ctx->nObsRejected > 0) entry(f, 60, attrLong(akValue, ctx->nObsRejected));
  // Takes the full fixed size of the field, which zmodelinfo has filled before this call.
  entry(f, 61, attrString(akValue, hostStrLiteral(ctx->fittedMethodName, sizeof ctx->fittedMethodName)));
  zchecked(zmsgsend(f.object, nullptr, omFinish, 0, nullptr));
  // The factoid must not be used after this, so the release comes last.
  zchecked(omRelease(f.object));
}

int32_t textLength(int32_t catalog, int32_t number) {
  int32_t n = 0;
  hostMsgTextRef(catalog, number, &n);
  // A length of zero or below counts as 0, so it cannot disturb the maximum in nobsTable.
  return n > 0 ? n : 0;
}

void nobsTable(ProcCtx* ctx) {
  const bool weight = ctx->weightInfo != nullptr;
  const bool rejected = ctx->nObsRejected > 0;
  int32_t width = 0;
  // Only labels of rows that will be sent are measured; a 0 in the list stands for a row left out.
  for (int32_t msg : {311, 312, weight ? 313 : 0, rejected ? 314 : 0})
    if (msg != 0 && textLength(724, msg) > width) width = textLength(724, msg);

  DataTable t = ztablecreate(ctx, "NObs", hostStrMsg(0, 58));
  HostString* label = nullptr;
  double n = 0.0;
  // Copied to doubles because the columns are bound as vtDouble. These locals must outlive the
  // rows, which all end within this function.
  const double read = ctx->nObsRead, used = ctx->nObsUsed, sumW = ctx->sumWeights, miss = ctx->nObsRejected;
  MsgAttr labelCol[] = {attrInt(akDataType, vtString), attrString(akName, literal("Label")),
                        attrString(akDynName, literal("LabelWidth")), attrInt(akValue, width), attrBinding(&label)};
  ztablecolumnrecs(t, labelCol);
  struct Col {
    const char* name;
    const double* value;
    bool shown;
  };
  // Only n changes between rows. The other columns repeat their totals in each row, and the weight
  // and rejected columns appear under the same conditions as their rows below.
  const Col cols[] = {{"N", &n, true},           {"NObsRead", &read, true},      {"NObsUsed", &used, true},
                      {"SumFreqsRead", &read, true}, {"SumFreqsUsed", &used, true}, {"SumWgts", &sumW, weight},
                      {"NMiss", &miss, rejected}};
  for (const Col& c : cols) {
    if (!c.shown) continue;
    ztablecolumn(t, vtDouble, c.name, 0, c.value);
  }
  ztableopen(ctx, t, "Vorn.Durafit.NObs");
  ctx->curHandle = t.handle;
  auto row = [&](int32_t msg, double value) {
    // The bound label and n must be set before ztablerow, which sends no values itself.
    label = hostStrMsg(0, msg);
    n = value;
    ztablerow(t);
  };
  row(311, read);
  row(312, used);
  if (weight) row(313, sumW);
  if (rejected) row(314, miss);
  ztableclose(ctx, t);
}

}  // namespace

void zclasslevels(ProcCtx* ctx);

void zmodelinfo(ProcCtx* ctx) {
  const char* name = zmethodname(ctx);
  if (!name) {
    hostMsgIssue(724, msg724::kNoMethod);
    // The copy below needs a name, so this path depends on zprocabort not returning.
    zprocabort(ctx, 1012, 0);
  }
  // Copies the full size of the target without looking for an end, so each methodName must hold at
  // least that many bytes.
  std::memcpy(ctx->fittedMethodName, name, sizeof ctx->fittedMethodName);
  modelInfoFactoid(ctx);
  nobsTable(ctx);
  ModelDesc* m = ctx->designCtx->model;
  if (m->classCount > 0 && ctx->printOn) zclasslevels(ctx);
  // Runs whatever printOn says, unlike the class levels before it and the parameter table after
  // it.
  zceinfo(ctx->outManager, m);
  if (ctx->printOn) zparminfo(ctx);
}
