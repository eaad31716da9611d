// Bar expansion: the terms of one effect joined by "|" become every crossing
// of them, in a local chain, before they go to the MODEL statement's chain.
#include "model/grammar/model_grammar.h"

namespace {

struct LocalChain {
  EffectSpec* head = nullptr;
  EffectSpec** tail = &head;
  double pos = 0.0;
};

EffectSpec* takeFirstTerm(ModelGrammarCtx* ctx) {
  EffectSpec* t = ctx->barHead;
  if (!t) return nullptr;
  ctx->barHead = t->next;
  if (!ctx->barHead) ctx->barTail = &ctx->barHead;
  t->next = nullptr;
  return t;
}

EffectSpec* lastOf(EffectSpec* head) {
  EffectSpec* last = head;
  while (last && last->next) last = last->next;
  return last;
}

// 1 when a CLASS position stands both among the crossed and the nesting ids.
bool crossedAndNested(const EffectSpec* e) {
  for (int32_t i = 0; i < e->cross.count; ++i)
    for (int32_t j = 0; j < e->nest.count; ++j)
      if (e->cross.ids[i] == e->nest.ids[j]) return true;
  return false;
}

EffectSpec* crossing(const EffectSpec* e, const EffectSpec* term) {
  EffectSpec* n = zeffcopy(e);
  // Its own name buffer: it gets a name of its own once it joins the chain.
  n->name = zeffnamebuf(zparsestate()->grammarCtx);
  for (int32_t i = 0; i < term->cont.count; ++i) zeffaddvar(term->cont.ids[i], n, kRoleCont);
  for (int32_t i = 0; i < term->cross.count; ++i) zeffaddvar(term->cross.ids[i], n, kRoleClass);
  for (int32_t i = 0; i < term->nest.count; ++i) zeffaddvar(term->nest.ids[i], n, kRoleNest);
  return n;
}

// Hands the local chain to the MODEL statement's chain and the statement's list.
int32_t toStatement(EffectSpec* first) {
  ModelParseState* state = zparsestate();
  ModelGrammarCtx* ctx = state->grammarCtx;
  for (EffectSpec* e = first; e;) {
    EffectSpec* next = e->next;
    void* tree = nullptr;
    const int32_t r =
        ADDEFF(&e, &ctx->chainHead, &ctx->chainTail, &ctx->curEffect, &tree, &ctx->chainPos, ctx->stmtKind);
    if (r == -1) return -1;
    if (r == 1) zeffectname(e);
    if (ctx->curEffect) zstmteffects(state->curStmt, state->effectSlot, ctx->curEffect);
    if (state->parseStatus != 0) return -1;
    if (state->debugSem && ctx->curEffect) zeffectlogname(ctx->curEffect);
    if (r == 0) zeffectfree(nullptr, e);
    e = next;
  }
  return 0;
}

}  // namespace

int32_t CrossEffects(EffectSpec* term, EffectSpec* first, EffectSpec* last, EffectSpec** head,
                     EffectSpec*** tail, double* pos) {
  if (!last) return 0;
  const bool sem = zparsestate()->debugSem != 0;
  for (EffectSpec* e = first; e; e = e->next) {
    EffectSpec* n = crossing(e, term);
    if (crossedAndNested(n)) {
      if (sem) {
        hostLogPutCStr(0, "CrossEffects: discarded effect");
        hostLogPutLine(0);
        zeffectdump(n);
      }
      zeffectfree(nullptr, n);
    } else {
      EffectSpec* found = nullptr;
      void* tree = nullptr;
      const int32_t r = ADDEFF(&n, head, tail, &found, &tree, pos, 0);
      if (r == -1) return -1;
      if (r == 0) zeffectfree(nullptr, n);
    }
    if (e == last) break;
  }
  return 0;
}

int32_t AddBarEffects() {
  ModelGrammarCtx* ctx = zparsestate()->grammarCtx;
  EffectSpec* t1 = takeFirstTerm(ctx);
  if (!t1) {
    hostLogNote("AddBarEffects: barhead is null");
    return 0;
  }
  LocalChain local;
  EffectSpec* found = nullptr;
  void* tree = nullptr;
  int32_t r = ADDEFF(&t1, &local.head, &local.tail, &found, &tree, &local.pos, 0);
  if (r == -1) return -1;
  if (r == 0) zeffectfree(nullptr, t1);

  while (EffectSpec* t = takeFirstTerm(ctx)) {
    EffectSpec* last = lastOf(local.head);
    r = ADDEFF(&t, &local.head, &local.tail, &found, &tree, &local.pos, 0);
    if (r == -1) return -1;
    if (CrossEffects(t, local.head, last, &local.head, &local.tail, &local.pos) < 0) return -1;
    if (r == 0) zeffectfree(nullptr, t);
  }
  zbarclear(ctx);
  return toStatement(local.head);
}
