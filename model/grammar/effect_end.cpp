// End of an effect: bar expansion, or the expansion of one name list into one
// effect per variable; then the check that no character variable became
// continuous.
#include "frame/host_services.h"
#include "host/datasets.h"
#include "host/msg_ids.h"
#include "model/grammar/model_grammar.h"

namespace {

constexpr int32_t kPrefixOp = 5;

struct ListOperands {
  const char* first = nullptr;
  int32_t firstLength = 0;
  const char* second = nullptr;
  int32_t secondLength = 0;
};

// The two range ends of x1-x3: the first two terms of the bar list. Each goes
// back out of the numeric list unless another effect uses it, so that the
// expansion appends the range in order. False when zvarinfo has reported.
bool rangeEnds(ModelGrammarCtx* ctx, ListOperands* ops) {
  EffectSpec* terms[2] = {ctx->barHead, ctx->barHead ? ctx->barHead->next : nullptr};
  const char** names[2] = {&ops->first, &ops->second};
  int32_t* lengths[2] = {&ops->firstLength, &ops->secondLength};
  for (int32_t k = 0; k < 2; ++k) {
    if (!terms[k]) {
      zgramerror(msg174::kRangeEndNotVariable);
      return false;
    }
    int32_t number = 0, position = 0;
    const int32_t role = zvarinfo(terms[k], names[k], lengths[k], &number, &position);
    if (role == 0) return false;
    if (role == ctx->defaultRole) zvarforget(terms[k], position, number);
  }
  for (EffectSpec* t : terms) zeffectfree(nullptr, t);
  zbarclear(ctx);
  return true;
}

// One effect per variable of a prefix list: each a term of its own through
// the bar expansion, so it is named within the name width.
bool prefixEffects(ModelGrammarCtx* ctx, const int32_t* vars, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    EffectSpec* term = zalloc128(zgrampool());
    term->name = zeffnamebuf(ctx);
    int32_t position = 0;
    const int32_t role = zvarclassify(vars[i], ctx->defaultRole, &position, 0);
    zeffaddvar(position, term, role);
    ctx->barHead = term;
    ctx->barTail = &term->next;
    term->next = nullptr;
    zclearops(ctx);
    if (AddBarEffects() < 0) return false;
  }
  return true;
}

void variableEffects(ModelGrammarCtx* ctx, const int32_t* vars, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    EffectSpec* e = zalloc128(zgrampool());
    ctx->curEffect = e;
    int32_t position = 0;
    const int32_t role = zvarclassify(vars[i], ctx->defaultRole, &position, 0);
    zeffaddvar(position, e, role);
    const int32_t r = zaddeffect(e, vars[i]);
    if (r == -1) break;
    if (r == 0) zeffectfree(nullptr, e);
  }
}

// Exactly one list operator, index op (1..7). False when the call ends early.
bool listEffects(ModelParseState* state, ModelGrammarCtx* ctx, int32_t op) {
  ListOperands ops;
  if (op == kPrefixOp) {
    if (!ctx->prefixItem) {
      zgramerror(msg174::kPrefixListAlone);
      return false;
    }
    zitemname(ctx->prefixItem, &ops.first, &ops.firstLength);
    ctx->prefixItem = nullptr;
  } else if (op <= 4) {
    if (!rangeEnds(ctx, &ops)) return false;
  }

  ModelListBlock* list = zalloc24(zgrampool());
  if (!state->dataSet) {
    hostMsgIssue(kModelCatalog, msg174::kNameListNoData);
    state->parseStatus = kParseNoDataSet;
  } else {
    const int32_t form = op + 1;
    const int32_t n = hostNameListSize(state->dataSet, list, kNameListMode, 0, ops.first, ops.firstLength,
                                       ops.second, ops.secondLength, form);
    hostNameListFill(state, state->dataSet, 0, ops.first, ops.firstLength, ops.second, ops.secondLength, list, 0,
                     form, n);
  }
  const int32_t count = list->items ? list->v.list.count : 0;
  const auto* vars = static_cast<const int32_t*>(list->items);
  bool goOn = true;
  if (state->parseStatus == 0) {
    if (op == kPrefixOp) goOn = prefixEffects(ctx, vars, count);
    else variableEffects(ctx, vars, count);
  }
  if (!goOn) return false;
  zbarclear(ctx);
  zpoolfree(zgrampool(), list);
  return true;
}

// A character variable that joined the numeric list in this effect: 174/8,
// and the list goes back to the effect's start.
bool characterAsContinuous(ModelParseState* state, ModelGrammarCtx* ctx) {
  StmtSlot* numeric = zprocslot(kProcNumericSlot);
  if (!numeric || !numeric->items) return false;
  const auto* items = static_cast<const int32_t*>(numeric->items);
  for (int32_t k = ctx->numListMark; k < numeric->v.list.count; ++k) {
    const HostVarInfo* info = nullptr;
    hostVarInfo(state->dataSet, items[k], &info);
    if (info && info->type == kVarCharacter) {
      zgramerror(msg174::kCharacterContinuous, {msgText(info->name, info->nameLength)});
      numeric->v.list.count = ctx->numListMark;
      return true;
    }
  }
  return false;
}

}  // namespace

void zeffectend(ModelParseState* state, ModelGrammarCtx* ctx) {
  int32_t sum = 0;
  for (int32_t c : ctx->opCount) sum += c;
  if (sum == ctx->opCount[0]) {
    if (AddBarEffects() < 0) return;
  } else if (sum != 1) {
    return zgramerror(msg174::kNameListOperator);
  } else {
    int32_t op = 1;
    while (ctx->opCount[op] == 0) ++op;
    if (!listEffects(state, ctx, op)) return;
  }
  if (ctx->defaultRole == kRoleCont && characterAsContinuous(state, ctx)) return;
  zclearops(ctx);
}
