// The effect chain of a MODEL statement and the effect lists of statements.
#include <cstring>

#include "frame/text/text.h"
#include "host/datasets.h"
#include "host/msg_ids.h"
#include "model/grammar/model_grammar.h"

namespace {

// Collects effects into one linked chain without duplicates and lists them under the statement
// that names them. zaddeffect drives it: ADDEFF walks the chain with zeffcmp and finds an equal
// entry, appends the new effect or turns it down, then zstmteffects puts the resulting chain entry
// into the current statement's slot. Head, tail and current effect live in the grammar context, so
// equal effects of different statements share one record.
constexpr double kChainLimit = 2147483647.0;
constexpr int32_t kListLimit = 2147483647;

// Serves both the chain and the statement lists; callers have no error path after it and rely on
// it not returning.
[[noreturn]] void chainFull() {
  hostMsgIssue(kModelCatalog, msg174::kEffectListTooLong, {msgInt(kListLimit)});
  hostStepEnd(1012, 0);
}

void traceHeader(EffectSpec* effect, EffectSpec* head, EffectSpec** tail) {
  hostLogPrintf(0, "%nADDEFF: Current effect ptr = *efa    = %12p", effect);
  hostLogPrintf(0, "ADDEFF: Head ptr           = *efhead = %12p", head);
  hostLogPrintf(0, "ADDEFF: Tail ptr           = *eftail = %12p", tail);
  hostLogPrintf(0, "ADDEFF: Search the effect chain:", nullptr);
}

void traceLine(const char* text) {
  hostLogPutCStr(0, text);
  hostLogPutLine(0);
}

// Statements whose effect lists keep repeats.
bool keepsRepeats(const StmtNode* node) {
  for (const char* p : {"CONTRAST", "ESTIMATE", "SLICE", "RESTRICT", "TEST"})
    if (zstmtnameis(node, p)) return true;
  return false;
}

}  // namespace

int32_t ADDEFF(EffectSpec** efa, EffectSpec** head, EffectSpec*** tail, EffectSpec** found, void** tree,
               double* pos, int32_t stmtKind) {
  (void)tree;  // the search is a plain walk; the tree stays empty
  ModelParseState* state = zparsestate();
  ModelGrammarCtx* ctx = state->grammarCtx;
  const bool sem = state->debugSem != 0;
  EffectSpec* effect = *efa;
  if (sem) traceHeader(effect, *head, *tail);

  const int32_t contrast = zstmtnameis(state->curStmt, "CONTRAST") ? 1 : 0;
  EffectSpec* f = *head;
  *pos = 1.0;
  // *pos counts from 1: a match on the second entry leaves 2, a failed search over two entries
  // leaves 3.
  while (f) {
    if (sem) zeffectdump(f);
    int32_t r = 0;
    zeffcmp(effect, f, contrast, &r);
    if (r == 0) break;
    f = f->next;
    *pos += 1.0;
  }
  *found = f;

  if (!f) {
    if (*pos >= kChainLimit) chainFull();
    if (sem) {
      traceLine("    New effect -- add it to the effect chain");
      zeffectdump(effect);
    }
    // An effect without cont, cross or nest ids is exempt and goes on to the append below.
    if (stmtKind == 1 && zidcount(effect) > 0) {
      // A TEST effect must be one of the MODEL statement's effects.
      const StmtNode* stmt = state->curStmt;
      hostMsgIssue(kModelCatalog, msg174::kEffectNotInModel,
                   {msgText(stmt ? stmt->name : "", stmt ? static_cast<int32_t>(zlentrim(stmt->name, 8)) : 0)});
      // Cuts the numeric list back to its length at the start of the statement, dropping what the
      // refused effect added.
      if (StmtSlot* numeric = zprocslot(kProcNumericSlot)) numeric->v.list.count = ctx->numListMark;
      zeffectfree(nullptr, effect);
      *efa = nullptr;
      state->parseStatus = kParseStatementError;
      return -1;
    }
  } else {
    if (sem) {
      traceLine("Duplicate");
      zeffectdump(f);
    }
    return 0;
  }

  // A limit of 2 turns down a new effect with three ids. *found is still null here, so zaddeffect
  // lists nothing, and the effect stays the caller's to free.
  if (ctx->maxOrder != 0 && zidcount(effect) > ctx->maxOrder) return 0;

  **tail = effect;
  *tail = &effect->next;
  // The tail now points at this link; it must be null because the next search stops there.
  effect->next = nullptr;
  *pos += 1.0;
  *found = effect;
  return 1;
}

void zstmteffects(StmtNode* node, int32_t slot, EffectSpec* effect) {
  if (!node || !node->slots || slot < 0 || slot > node->maxSlot) return;
  StmtSlot* s = &node->slots[slot];
  auto** items = static_cast<EffectSpec**>(s->items);
  int32_t& count = s->v.list.count;
  int32_t& capacity = s->v.list.capacity;
  if (!keepsRepeats(node)) {
    // Comparing pointers is enough, since ADDEFF hands back the existing chain entry for an equal
    // effect.
    for (int32_t i = 0; i < count; ++i)
      if (items[i] == effect) return;
  }
  if (count >= kListLimit) chainFull();
  if (count + 1 > capacity) {
    // Capacity goes 10, 20, 40 and so on; above half the limit it jumps to the limit, as doubling
    // would overflow.
    const int32_t grown = capacity <= 0 ? 10 : (capacity > kListLimit / 2 ? kListLimit : 2 * capacity);
    items = static_cast<EffectSpec**>(zgramgrow(items, int64_t{grown} * static_cast<int64_t>(sizeof(EffectSpec*))));
    s->items = items;
    capacity = grown;
  }
  items[count++] = effect;
  if (!s->present) s->present = 1;
}

int32_t zaddeffect(EffectSpec* effect, int32_t variable) {
  ModelParseState* state = zparsestate();
  ModelGrammarCtx* ctx = state->grammarCtx;
  void* tree = nullptr;
  const int32_t r = ADDEFF(&effect, &ctx->chainHead, &ctx->chainTail, &ctx->curEffect, &tree, &ctx->chainPos,
                           ctx->stmtKind);
  if (r == -1) return -1;
  // A duplicate keeps the name its chain entry already has.
  if (r == 1) {
    // Named after its variable, whatever the name width.
    const HostVarInfo* info = nullptr;
    hostVarInfo(state->dataSet, variable, &info);
    const int32_t n = info ? info->nameLength : 0;
    // The extra byte is the terminator, already zero from zgramalloc.
    effect->name = static_cast<char*>(zgramalloc(n + 1));
    if (n > 0) std::memcpy(effect->name, info->name, static_cast<size_t>(n));
    effect->nameLen = n;
  }
  if (ctx->curEffect) zstmteffects(state->curStmt, state->effectSlot, ctx->curEffect);
  if (state->parseStatus != 0) return -1;
  if (state->debugSem) zeffectlogname(ctx->curEffect);
  return r;
}
