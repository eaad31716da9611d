// zprocsetup: termination handler, statement buffer, statement reading,
// output manager, statement checks, method options, response and offset
// checks, and the thread teams.
#include <cstring>

#include "data/timing/timing_tables.h"
#include "frame/host_services.h"
#include "frame/lifecycle/lifecycle.h"
#include "frame/lifecycle/setup_steps.h"
#include "frame/msg_send.h"
#include "frame/options/options.h"
#include "frame/parse/parse_stmts.h"
#include "frame/parse/proc_settings.h"
#include "frame/proc_ctx.h"
#include "frame/warn.h"
#include "host/datasets.h"
#include "host/grammar.h"
#include "host/kernel.h"
#include "host/msg.h"
#include "host/msg_attr.h"
#include "host/records.h"
#include "host/services.h"
#include "host/session.h"
#include "host/strings.h"
#include "model/grammar/model_grammar.h"

namespace {

// Prepares the context for the run in a fixed order: termination handler, statement buffer,
// parsing, output manager, statement checks, options and thread teams. Later steps read what
// earlier ones stored, above all the parsed statement list and ctx->modelNode. Unusable input or a
// failed allocation leaves through zprocabort, which cleans up and does not return, so the code
// after such a check can rely on it.
constexpr uint64_t kMissingBits = 0xFFFFD10000000000ull;
constexpr int32_t kSlotResponse = 1;
constexpr int32_t kSlotOffset = 12;
constexpr int32_t kSlotEquatCutoff = 2;
constexpr int32_t kDefaultMinWork = 5000;
// Candidates of a subset search go to threads from n·p of this size: below
// it a fit is too small for the threads to pay.
constexpr int32_t kTaskMinWork = 100000;

void checkStmtBuffer(ProcCtx* ctx) {
  StmtBufCheck check{&ctx->stmtBufFailed, &ctx->stmtBufSize, &ctx->stmtBufWord3, 1, 0, ctx->outManager};
  hostStmtBufCheck(&check, ctx->stmtBuffer);
  // Memory still pending at the host counts as well, so a nonzero sum ends the run even when the
  // failure flag is clear.
  const int32_t size = ctx->stmtBufSize + hostMemPending();
  if (ctx->stmtBufFailed || size != 0) {
    hostMsgNoMemory(size);
    zprocabort(ctx, 1016, 0);
  }
}

// _DURAFUTIL turns the utility stores on when its value begins "ON".
void readUtilitySwitch(ProcCtx* ctx) {
  ctx->useStores = '0';
  HostMacroTable* table = hostMacroTable(hostSessionHandle());
  const char* text = nullptr;
  int32_t length = 0;
  // The length test comes before the two characters are read. Only these two count and case
  // matters: "ONLY" turns the stores on, "on" does not.
  if (hostMacroGetText(table, "_DURAFUTIL", 10, &text, &length) >= 0 && text && length >= 2 && text[0] == 'O' &&
      text[1] == 'N')
    ctx->useStores = '1';
  hostMacroTableEnd(table);
}

void checked(int32_t status) {
  // Only negative statuses reach zrccheck, which lets one particular code pass. Failures after the
  // manager exists are handled this way, while a failed creation ends the run.
  if (status < 0) zrccheck(status);
}

void makeOutputManager(ProcCtx* ctx) {
  int32_t status = hostOutRootGet(&ctx->rootObject, 0);
  if (status < 0) zprocabort(ctx, status, 0);
  MsgAttr create[] = {
      attrText(akClassFamily, "elv", 3),
      attrText(akClassName, "manager", 7),
      attrObject(akNewObject, nullptr),
      attrInt(akCatalog, 724),
  };
  status = zsendv(ctx->rootObject, omCreate, create);
  if (status < 0) zprocabort(ctx, status, 0);
  // The new object comes back in the akNewObject attribute, so this index must follow its place in
  // the create array.
  ctx->outManager = create[2].v.p;
  ctx->strContext = hostStrContext(0);
  MsgAttr title[] = {
      attrBool(akKey9FE, true),
      attrInt(akKey094, -1),
      attrInt(akKey118, 1),
      attrString(akText, hostStrMsg(0, 1)),
  };
  checked(zsendv(ctx->outManager, omAddTitle, title));
  MsgAttr graphics[] = {attrBool(akGraphicsOn, false)};
  // The attribute starts as false and the call may overwrite it, so the flag is read only
  // afterwards.
  checked(omGetAttrs(ctx->outManager, 1, graphics));
  ctx->graphicsOn = graphics[0].v.s.flag != 0 ? 1 : 0;
}

bool isClassVar(const ProcCtx* ctx, int32_t number) {
  for (int32_t i = 0; i < ctx->nClassVars; ++i)
    if (ctx->classVars[i] == number) return true;
  return false;
}

int32_t firstVar(const StmtSlot* s) {
  // Returns 0 when the slot is absent or empty, which callers take as no variable. Only the first
  // item of the list is looked at.
  return s && s->v.list.count > 0 && s->items ? static_cast<const int32_t*>(s->items)[0] : 0;
}

// The first response variable may be neither a CLASS variable nor character.
void checkResponse(ProcCtx* ctx) {
  const int32_t number = firstVar(stmtSlot(ctx->modelNode, kSlotResponse));
  if (number == 0) return;
  const HostVarInfo* info = nullptr;
  hostVarInfo(ctx->dataSet, number, &info);
  // The CLASS test needs no variable information, so info may still be null here and in the
  // message, which then gets an empty name.
  if (isClassVar(ctx, number) || (info && info->type == kVarCharacter)) {
    hostMsgIssue(724, msg724::kResponseNotNumeric, {msgText(info ? info->name : "", info ? info->nameLength : 0)});
    zprocabort(ctx, 2000, 0);
  }
}

void checkOffset(ProcCtx* ctx) {
  const StmtSlot* s = stmtSlot(ctx->modelNode, kSlotOffset);
  ctx->nOffsetVars = s ? s->v.list.count : 0;
  // Without an OFFSET variable offsetOn keeps its zero from the cleared context.
  if (ctx->nOffsetVars <= 0) return;
  ctx->offsetOn = 1;
  const int32_t number = firstVar(s);
  const HostVarInfo* info = nullptr;
  hostVarInfo(ctx->dataSet, number, &info);
  // Unlike a CLASS response, which ends the run, a CLASS offset only draws a warning.
  if (isClassVar(ctx, number)) {
    zwarn(ctx, msg724::kOffsetIsClass, {msgText(info ? info->name : "", info ? info->nameLength : 0)});
  }
}

// Called twice around the variable checks: with end false it makes the map, with end true it ends
// that same map, so both calls must be given the same pointer.
void emptyDataMap(ProcCtx* ctx, bool end, HostVarMap** map) {
  if (!end) {
    hostVarMapNew(hostViewOf(ctx->dataSet), 1, map);
    return;
  }
  if (*map) hostVarMapEnd(*map);
  if (ctx->dataMapSlot) *ctx->dataMapSlot = *map;
}

void threadTeams(ProcCtx* ctx) {
  zperformopts(zparsestate()->stmtList, &ctx->perfOptions);
  const PerfOptions& po = ctx->perfOptions;
  ctx->winMinWork = kDefaultMinWork;
  ctx->xprodMinWork = kDefaultMinWork;
  // The statement's value changes the threshold of the window sums only; the cross-products stay
  // at 5000.
  if (po.statement && stmtSlot(po.statement, kSlotEquatCutoff))
    ctx->winMinWork = zoptint(po.statement, kSlotEquatCutoff, kDefaultMinWork);
  // With threads off the teams are still initialised, with a count of 0, so zparfree and ztaskfree
  // find set-up records in the clean-up.
  const int32_t threads = po.threadsOn ? po.cpuCount : 0;
  zwinsuminit(&ctx->winTeam, threads, po.force, ctx->winMinWork);
  zsscpinit(&ctx->xprodTeam, threads, po.force, ctx->xprodMinWork);
  ztaskinit(&ctx->taskTeam, threads, po.force, kTaskMinWork);
  if (po.details) zperfsettings(ctx);
}

}  // namespace

int32_t zprocsetup(ProcCtx* ctx) {
  // Installed first, so that a step ending anywhere below still gets the clean-up.
  hostStepSetTermHandler(&zprocterm);
  // Copies the bit pattern as it stands; an assignment from the integer would convert its value
  // instead.
  std::memcpy(&ctx->fillValue, &kMissingBits, sizeof kMissingBits);
  ctx->fitPool = nullptr;
  checkStmtBuffer(ctx);
  std::memset(ctx->varLists, 0, sizeof ctx->varLists);
  ctx->stmtBuffer->userWord = ctx;
  zparsestmts(ctx);
  zparsesettings(ctx);
  readUtilitySwitch(ctx);
  // Has to follow the parsing calls. Without printing outManager stays null, and the clean-up then
  // skips its release.
  if (ctx->printOn) makeOutputManager(ctx);
  const StmtCounts counts = zcountstmts(ctx, zparsestate()->stmtList);
  if (counts.models == 0) {
    hostMsgIssue(724, msg724::kModelRequired);
    zprocabort(ctx, 1012, 0);
  }
  // Several MODEL statements are allowed: with three, the warning carries 3 and the last one is
  // fitted.
  if (counts.models > 1) {
    zwarn(ctx, msg724::kManyModels, {msgInt(counts.models)});
  }
  zprocopts(ctx);
  // checkResponse and checkOffset read their slots from this node, so it must be set before them.
  ctx->modelNode = counts.lastModel;
  HostVarMap* map = nullptr;
  emptyDataMap(ctx, false, &map);
  checkResponse(ctx);
  checkOffset(ctx);
  emptyDataMap(ctx, true, &map);
  ctx->nModelStmts = counts.models;
  ctx->nTestStmts = counts.tests;
  threadTeams(ctx);
  return 0;
}
