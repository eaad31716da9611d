// zmodelact: the semantic actions of the model grammar, one handler per
// action code.
#include <cmath>

#include "frame/host_services.h"
#include "host/msg_ids.h"
#include "model/grammar/model_grammar.h"

namespace {

// Turns the parser's action codes into effects. zmodelact finds the handler in kActions and passes
// it everything in this struct. termStart opens a term in ctx->curEffect, crossName and nestName
// add variables to it, termEnd links it to the bar list, and effectEnd has zeffectend expand that
// list. A handler may release the term on an error, so later ones test curEffect for null.
struct ActionArgs {
  ModelParseState* state;
  ModelGrammarCtx* ctx;
  HostParserData* parser;
  HostToken* item;
  int32_t argument;
};

// The token after `token`, stepping over one ";".
HostToken* tokenAfter(HostParserData* parser, HostToken* token) {
  HostTokenizer* tz = parser ? parser->tokenizer : nullptr;
  HostToken* t = hostTokenNext(tz, token, parser);
  if (ztokenis(t, ';')) hostTokenSkip(tz);  // the same record now holds the next token
  return t;
}

void dropTerm(ModelGrammarCtx* ctx) {
  zeffectfree(nullptr, ctx->curEffect);
  // Cleared so that nestName and termEnd do not touch the freed term.
  ctx->curEffect = nullptr;
}

// A name that a ":" follows: the first variable with that prefix, or 0 after
// an error (the term is then released).
int32_t prefixVariable(const ActionArgs& a) {
  ModelGrammarCtx* ctx = a.ctx;
  // Kept for the end of the effect, where listEffects looks the prefix up again to expand it.
  ctx->prefixItem = a.item;
  bool afterOperator = false;
  for (int32_t i = 0; i <= 4; ++i) afterOperator = afterOperator || ctx->opCount[i] > 0;
  // A prefix list must stand alone: it is refused after an operator counted in the first five
  // slots, or when it is the very token crossName noted behind a "*".
  if (afterOperator || (a.item && a.item == ctx->afterStar)) {
    zgramerror(msg174::kPrefixListAlone);
    dropTerm(ctx);
    return 0;
  }
  const char* text = nullptr;
  int32_t length = 0;
  zitemname(a.item, &text, &length);
  ModelListBlock* list = zalloc24(zgrampool());
  if (!a.state->dataSet) {
    hostMsgIssue(kModelCatalog, msg174::kNameListNoData);
  } else {
    const int32_t n = hostNameListSize(a.state->dataSet, list, kNameListMode, 0, text, length, nullptr, 0, kFormPrefix);
    hostNameListFill(a.state, a.state->dataSet, 0, text, length, nullptr, 0, list, 0, kFormPrefix, n);
  }
  int32_t v = 0;
  // Stands for the whole list within this term, and must be read before the block is freed.
  // Without a data set the list stays empty, so 0 leads to the error exit below.
  if (list->v.list.count > 0 && list->items) v = static_cast<const int32_t*>(list->items)[0];
  zpoolfree(zgrampool(), list);
  if (v == 0) {
    a.state->parseStatus = kParseStatementError;
    dropTerm(ctx);
  }
  return v;
}

void termStart(const ActionArgs& a) {
  EffectSpec* e = zalloc128(zgrampool());
  // Allocated at full name width up front, because store writes into an existing buffer.
  e->name = zeffnamebuf(a.ctx);
  a.ctx->curEffect = e;
}

void crossName(const ActionArgs& a) {
  ModelGrammarCtx* ctx = a.ctx;
  if (!ctx->curEffect) return;
  int32_t v = 0;
  int32_t flag = 0;
  if (ztokenis(tokenAfter(a.parser, a.item), ':')) {
    v = prefixVariable(a);
    if (v == 0) return;
  } else {
    v = zvarfind(a.item, 0, 0, &flag);
    // zvarfind reports failure through parseStatus, not through its result.
    if (a.state->parseStatus != 0) return dropTerm(ctx);
  }
  int32_t position = 0;
  const int32_t role = zvarclassify(v, ctx->defaultRole, &position, flag);
  HostToken* next = tokenAfter(a.parser, a.item);
  // Remembers the token behind a "*" so that the next call can refuse a prefix list there; null
  // otherwise.
  ctx->afterStar = ztokenis(next, '*') ? tokenAfter(a.parser, next) : nullptr;
  // The effect stores the position that zvarclassify returns, not the variable number;
  // variablePiece relies on this.
  zeffaddvar(position, ctx->curEffect, role);
}

void nestName(const ActionArgs& a) {
  ModelGrammarCtx* ctx = a.ctx;
  int32_t flag = 0;
  const int32_t v = zvarfind(a.item, 0, 0, &flag);
  // Values below -1 stand for constructed effects, which cannot nest others.
  if (v < -1) {
    const char* text = nullptr;
    int32_t length = 0;
    zitemname(a.item, &text, &length);
    zgramerror(msg174::kConstructedNests, {msgText(text, length > 32 ? 32 : length)});
    return;
  }
  if (a.state->parseStatus != 0 || !ctx->curEffect) return;
  int32_t position = 0;
  const int32_t role = zvarclassify(v, ctx->defaultRole, &position, flag);
  ctx->curEffect->lastNest = position;
  if (role == kRoleCont) return zgramerror(msg174::kContinuousNests);
  // The role is forced to kRoleNest, since the variable's own role would put it among the crossed
  // ids.
  zeffaddvar(position, ctx->curEffect, kRoleNest);
}

void termEnd(const ActionArgs& a) {
  ModelGrammarCtx* ctx = a.ctx;
  // With no term in the bar list yet, counts left by an earlier effect are dropped. This has to
  // precede the append, which sets barHead.
  if (!ctx->barHead) zclearops(ctx);
  EffectSpec* e = ctx->curEffect;
  if (!e) return;
  *ctx->barTail = e;
  ctx->barTail = &e->next;
  e->next = nullptr;
  if (a.state->debugSem) zeffectdump(e);
  ctx->curEffect = nullptr;
}

void effectEnd(const ActionArgs& a) { zeffectend(a.state, a.ctx); }

void stmtKind(const ActionArgs& a) {
  a.ctx->stmtKind = a.argument;
  const StmtSlot* numeric = zprocslot(kProcNumericSlot);
  // The length to which the numeric list returns when an effect of this statement is refused.
  a.ctx->numListMark = numeric && numeric->items ? numeric->v.list.count : 0;
}

void listOperator(const ActionArgs& a) {
  // An operator that comes before any term starts from fresh counts; later ones add up.
  if (!a.ctx->barHead) zclearops(a.ctx);
  if (a.argument >= 0 && a.argument < kOpCountSlots) a.ctx->opCount[a.argument] += 1;
}

void classStmt(const ActionArgs& a) {
  // The chain has a head once a first effect has been added, which is how an earlier MODEL is
  // recognised.
  if (a.ctx->chainHead) zgramerror(msg174::kStatementAfterModel, {msgCStr("CLASS")});
}

void effectStmt(const ActionArgs& a) {
  if (a.ctx->chainHead) zgramerror(msg174::kStatementAfterModel, {msgCStr("EFFECT")});
}

void orderLimit(const ActionArgs& a) {
  double d = 0.0;
  hostParseNumber(a.item, &d);
  // Truncated toward zero; a value beyond the 32-bit range is held at its end.
  if (std::isnan(d)) d = 0.0;
  // Converting an out-of-range double to an integer is undefined, hence the explicit ends. 2.9
  // becomes 2, and NaN has become 0, which means no limit.
  a.ctx->maxOrder = d >= 2147483647.0 ? INT32_MAX : d <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(d);
  int32_t sum = 0;
  for (int32_t c : a.ctx->opCount) sum += c;
  // Without an operator there is nothing to limit, so the value is put back to no limit.
  if (sum == 0) {
    hostMsgIssue(kModelCatalog, msg174::kAtLimitIgnored);
    a.ctx->maxOrder = 0;
  }
}

void nothing(const ActionArgs&) {}

struct ActionEntry {
  int32_t code;
  void (*run)(const ActionArgs&);
};

// The first entry with a matching code runs, so codes must be distinct; their order is free.
const ActionEntry kActions[] = {
    {kEvTermStart, &termStart},   {kEvCrossName, &crossName},     {kEvNestName, &nestName},
    {kEvTermEnd, &termEnd},       {kEvEffectEnd, &effectEnd},     {kEvStmtKind, &stmtKind},
    {kEvEffectStart, &nothing},   {kEvListOp, &listOperator},     {kEvClassStmt, &classStmt},
    {kEvOrderLimit, &orderLimit}, {kEvEffectStmt, &effectStmt},
};

}  // namespace

void zmodelact(HostParserData* parser, HostToken* item, const ParseAction* action) {
  ModelParseState* state = zparsestate();
  ModelGrammarCtx* ctx = state->grammarCtx;
  // After an error the remaining actions are skipped, so handlers can assume a clean status on
  // entry.
  if (state->parseStatus != 0 || !ctx) return;
  // Tried again at each action while an EFFECT statement still lacks its name, because
  // zgathereffnames then leaves the flag at 0.
  if (!ctx->effNamesDone) zgathereffnames(state, ctx);
  // Gathering the names can itself report an error.
  if (state->parseStatus != 0) return;
  const int32_t code = action->args[0];
  ctx->actionCode = code;
  const ActionArgs a{state, ctx, parser, item, action->args[1]};
  for (const ActionEntry& e : kActions) {
    if (e.code == code) return e.run(a);
  }
}
