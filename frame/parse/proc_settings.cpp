// The statement reading after the parse: the PROC settings, the CLASS,
// WEIGHT, ID and BY variables, the input data sets and their links, the
// run's arrays and the four utility stores.
#include <cstring>

#include "frame/lifecycle/lifecycle.h"
#include "frame/options/options.h"
#include "frame/parse/proc_settings.h"
#include "frame/pool_need.h"
#include "frame/proc_ctx.h"
#include "host/datasets.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "host/pool.h"
#include "host/records.h"
#include "host/session.h"
#include "host/stores.h"
#include "model/grammar/model_grammar.h"

namespace {

// Turns the parsed statement list into the run context fields that later steps read.
// zparsesettings takes the first node as the PROC statement, reads its slots and flags through
// small readers, and counts output statements among the nodes after it. Order matters: the data
// set handle comes first because the checks query it, readDataInfo supplies the variable count
// that sizes the output row, and readVariables stores the INEST= and XDATA= handles before their
// own readers adjust or check them. Failed checks end in zprocabort.
enum ProcSlot : int32_t {
  kSlotBy = 0,
  kSlotClass = 2,
  kSlotData = 3,
  kSlotInest = 4,
  kSlotWeight = 5,
  kSlotOrder = 7,
  kSlotTruncate = 8,
  kSlotId = 9,
  kSlotXdata = 10,
  kSlotOutest = 14,
};
enum ProcFlag : int {
  kFlagNoPrint = 1,
  kFlagItprint = 2,
  kFlagYlog = 3,
  kFlagCovout = 7,
  kFlagFwls = 8,
  kFlagLeverage = 9,
  kFlagTruncate = 12,
};
// The exponent bits are all ones and the fraction is not zero, so this pattern is a NaN: a cell
// holding it never compares equal to anything, itself included.
constexpr uint64_t kMissingBits = 0xFFFFD10000000000ull;
constexpr int32_t kOutputExtra = 14;

HostDataView* view(HostDataSet* ds) { return hostViewOf(ds); }

// Null stands both for an absent slot and for a slot with a null handle. A caller that must tell
// them apart tests stmtSlot itself, as readInest and readXdata do.
HostDataSet* slotDataSet(const StmtNode* n, int32_t k) {
  const StmtSlot* s = stmtSlot(n, k);
  return s ? static_cast<HostDataSet*>(s->v.handle) : nullptr;
}
int32_t slotCount(const StmtSlot* s) { return s ? s->v.list.count : 0; }
int32_t* slotVars(const StmtSlot* s) { return s ? static_cast<int32_t*>(s->items) : nullptr; }

// Compares the first letter alone, so each listed statement whose name begins with O counts as an
// output statement.
bool isOutput(const StmtNode* n) { return n->name[0] == 'O'; }

// A size of 0 or less gives null without asking the pool, so a run with no output statements has a
// null outputSets.
void* runArray(ProcCtx* ctx, int32_t size) {
  return size > 0 ? zpoolneed(ctx, gHostCtx->pools[0], size, kPoolZeroed) : nullptr;
}

void readSwitches(ProcCtx* ctx, const StmtNode* proc) {
  ctx->printOn = !stmtFlag(proc, kFlagNoPrint);
  ctx->itprintOn = stmtFlag(proc, kFlagItprint);
  ctx->ylog = stmtFlag(proc, kFlagYlog);
  ctx->fwlsOn = stmtFlag(proc, kFlagFwls);
  ctx->leverageOn = stmtFlag(proc, kFlagLeverage);
  ctx->covoutOn = stmtFlag(proc, kFlagCovout);
}

void readDataInfo(ProcCtx* ctx) {
  // The two queries report success differently: this one must return exactly 1, the record query
  // below must return 0.
  if (hostDsInfo(view(ctx->dataSet), kDsInfoUsable, nullptr) != 1) zprocabort(ctx, 1008, 0);
  HostDsInfoRecord rec{};
  if (hostDsInfo(view(ctx->dataSet), kDsInfoRecord, &rec) != 0) zprocabort(ctx, 2000, 0);
  ctx->nDataVars = rec.varCount;
  std::memcpy(&ctx->dataLabel, &rec.label, sizeof ctx->dataLabel);
  HostCountedName name{};
  hostDsInfo(view(ctx->dataSet), kDsInfoName, &name);
  std::memcpy(&ctx->dataName, &name, sizeof ctx->dataName);
}

void readVariables(ProcCtx* ctx, const StmtNode* proc) {
  ctx->orderCode = zoptint(proc, kSlotOrder, 2);
  ctx->nByVars = slotCount(stmtSlot(proc, kSlotBy));
  ctx->byVars = slotVars(stmtSlot(proc, kSlotBy));
  ctx->outestSet = slotDataSet(proc, kSlotOutest);
  ctx->inestSet = slotDataSet(proc, kSlotInest);
  ctx->xdataSet = slotDataSet(proc, kSlotXdata);
  const StmtSlot* weight = stmtSlot(proc, kSlotWeight);
  ctx->nWeightVars = slotCount(weight);
  ctx->weightVars = slotVars(weight);
  // Only the first WEIGHT variable is looked up, and the lookup needs ctx->dataSet to be set
  // already.
  if (ctx->nWeightVars > 0) hostVarInfo(ctx->dataSet, ctx->weightVars[0], &ctx->weightInfo);
  const StmtSlot* cls = stmtSlot(proc, kSlotClass);
  ctx->nClassVars = slotCount(cls);
  ctx->classVars = slotVars(cls);
  // Length -1 records that the flag is off; the slot is consulted only when it is on.
  if (!stmtFlag(proc, kFlagTruncate)) ctx->truncateLength = -1;
  else ctx->truncateLength = zoptint(proc, kSlotTruncate, 0);
}

void readIds(ProcCtx* ctx, const StmtNode* proc) {
  ctx->idOn = 0;
  ctx->nNumericIds = 0;
  ctx->nCharIds = 0;
  const StmtSlot* ids = stmtSlot(proc, kSlotId);
  if (slotCount(ids) == 0) return;
  ctx->nIdVars = slotCount(ids);
  ctx->idInfos = static_cast<const HostVarInfo**>(
      runArray(ctx, ctx->nIdVars * static_cast<int32_t>(sizeof(const HostVarInfo*))));
  ctx->idOn = 1;
  ctx->idVars = slotVars(ids);
  for (int32_t i = 0; i < ctx->nIdVars; ++i) {
    hostVarInfo(ctx->dataSet, ctx->idVars[i], &ctx->idInfos[i]);
    // A variable without info counts as character, so the two counts add up to nIdVars: three IDs,
    // one numeric, one character and one without info, give 1 and 2.
    if (ctx->idInfos[i] && ctx->idInfos[i]->type == kVarNumeric) ++ctx->nNumericIds;
    else ++ctx->nCharIds;
  }
}

// A link that fails ends the step; result 2 has a message of its own.
void linkOrEnd(ProcCtx* ctx, HostDataSet* other, int32_t notCompatibleMsg) {
  const int32_t r = hostDsLink(view(ctx->dataSet), view(other));
  if (r == 0) return;
  if (r == kDsLinkNotCompatible) hostMsgIssue(724, notCompatibleMsg);
  zprocabort(ctx, 1012, 0);
}

// The usable-data-set check of INEST= and XDATA$=: -1 and 0 end the step.
int32_t usableOrEnd(ProcCtx* ctx, HostDataSet* ds, int32_t msgUnknown, int32_t msgUnusable) {
  const int32_t r = static_cast<int32_t>(hostDsInfo(view(ds), kDsInfoUsable, nullptr));
  if (r == -1 || r == 0) {
    hostMsgIssue(724, r == -1 ? msgUnknown : msgUnusable);
    zprocabort(ctx, 1012, 0);
  }
  // Results other than -1 and 0 reach the caller, which treats 1 as the only one that switches the
  // feature on.
  return r;
}

// INEST= is given only while its record is kept: a data set whose check
// keeps no record leaves both the switch and the handle cleared.
void readInest(ProcCtx* ctx, const StmtNode* proc) {
  // Must run after readVariables, which stores inestSet; in the opposite order the handle cleared
  // below would be put back.
  HostDataSet* inest = slotDataSet(proc, kSlotInest);
  if (!stmtSlot(proc, kSlotInest)) return;
  ctx->inestGiven = 1;
  auto* rec = static_cast<InestRec*>(runArray(ctx, sizeof(InestRec)));
  rec->dataSet = inest;
  rec->varCount = hostDsCount(view(inest));
  if (usableOrEnd(ctx, inest, msg724::kInestNotInStep, msg724::kInestNoVariables) == 1) {
    ctx->inestRec = rec;
  } else {
    ctx->inestGiven = 0;
    ctx->inestSet = nullptr;
  }
  // The link is checked through the local handle, because ctx->inestSet may just have been
  // cleared.
  linkOrEnd(ctx, inest, msg724::kInestByMismatch);
}

void readXdata(ProcCtx* ctx, const StmtNode* proc) {
  if (!stmtSlot(proc, kSlotXdata)) return;
  ctx->xdataOn = 0;
  // A result other than 1 leaves xdataOn at 0 but keeps xdataSet, so readers test the switch as
  // well as the handle. The link check follows in both cases.
  if (usableOrEnd(ctx, ctx->xdataSet, msg724::kXdataNotInStep, msg724::kXdataNoVariables) == 1) ctx->xdataOn = 1;
  linkOrEnd(ctx, ctx->xdataSet, msg724::kXdataByMismatch);
}

void runArrays(ProcCtx* ctx, const StmtNode* proc) {
  ctx->outputCount = 0;
  // Starts after the PROC node, which is therefore never counted itself.
  for (const StmtNode* n = proc->next; n; n = n->next)
    if (isOutput(n)) ++ctx->outputCount;
  // With 6 data set variables the row has 6 + 14 = 20 cells, 160 bytes.
  const int32_t rowLength = ctx->nDataVars + kOutputExtra;
  ctx->outputRow = static_cast<double*>(runArray(ctx, rowLength * static_cast<int32_t>(sizeof(double))));
  // The bits are copied, not assigned: assigning the integer would convert it to an ordinary large
  // number instead of the missing pattern.
  for (int32_t i = 0; i < rowLength; ++i) std::memcpy(&ctx->outputRow[i], &kMissingBits, sizeof(double));
  ctx->dataMapSlot = static_cast<HostVarMap**>(runArray(ctx, 8));
  ctx->outputSets = static_cast<HostDsRow**>(
      runArray(ctx, ctx->outputCount * static_cast<int32_t>(sizeof(HostDsRow*))));
}

void openStores(ProcCtx* ctx) {
  HostStore** stores[] = {&ctx->rowStore, &ctx->numStore, &ctx->classStore, &ctx->quantStore};
  for (HostStore** slot : stores) {
    HostStoreAttr attr{};
    attr.mode = kStoreModeRecords;
    // A null handle counts as a failure even when the open reports 0, and the slot is nulled
    // before the abort so that it keeps no leftover handle.
    if (hostStoreOpen(&attr, slot) != 0 || *slot == nullptr) {
      *slot = nullptr;
      hostMsgIssue(724, msg724::kUtilityStoreFailed);
      zprocabort(ctx, 1008, 0);
    }
  }
}

}  // namespace

// Expects a successful parse: the first node is used without a null test, relying on zparsestmts
// to end the step when the list is empty.
void zparsesettings(ProcCtx* ctx) {
  StmtNode* proc = zparsestate()->stmtList;
  ctx->procNode = proc;
  ctx->dataSet = slotDataSet(proc, kSlotData);
  if (!ctx->dataSet) {
    hostMsgIssue(724, msg724::kNoInputData);
    zprocabort(ctx, 1008, 0);
  }
  // One output statement is enough to need the count, so the walk stops at the first. readDataInfo
  // later replaces this value with the record's varCount.
  for (const StmtNode* n = proc->next; n; n = n->next) {
    if (!isOutput(n)) continue;
    ctx->nDataVars = hostDsCount(view(ctx->dataSet));
    break;
  }
  hostDsPrepare(view(ctx->dataSet));
  readSwitches(ctx, proc);
  readDataInfo(ctx);
  readVariables(ctx, proc);
  readIds(ctx, proc);
  readInest(ctx, proc);
  readXdata(ctx, proc);
  runArrays(ctx, proc);
  openStores(ctx);
  // Puts back the hostDsCount figure that readDataInfo replaced, when output statements or ID
  // variables are present.
  if (ctx->outputCount > 0 || ctx->nIdVars > 0) ctx->nDataVars = hostDsCount(view(ctx->dataSet));
  hostDsPrepare(view(ctx->dataSet));
}
