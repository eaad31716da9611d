// Names to variables, variables to roles and list positions, and the range
// operands of name lists.
#include <cstring>

#include "frame/text/text.h"
#include "host/datasets.h"
#include "host/msg_ids.h"
#include "model/grammar/model_grammar.h"

namespace {

constexpr int32_t kNameMax = 32;

int32_t* listItems(const StmtSlot* s) { return s ? static_cast<int32_t*>(s->items) : nullptr; }
int32_t listCount(const StmtSlot* s) { return s && s->items ? s->v.list.count : 0; }

// Linear search for a variable number, returning its zero-based place in the slot's list. A null
// slot or one without items counts as empty and gives -1, so callers need no null check of their
// own.
int32_t placeIn(const StmtSlot* s, int32_t v) {
  const int32_t* items = listItems(s);
  for (int32_t i = 0; i < listCount(s); ++i)
    if (items[i] == v) return i;
  return -1;
}

bool contHolds(const EffectSpec* e, int32_t position) {
  for (int32_t i = 0; i < e->cont.count; ++i)
    if (e->cont.ids[i] == position) return true;
  return false;
}

}  // namespace

// Resolves a name in two steps, data set variables first and EFFECT statement names second, so a
// variable hides an EFFECT of the same name. The flag is 1 only for an EFFECT name and must be
// passed on to zvarclassify, which relies on it to tell the two kinds of id apart.
int32_t zvarfind(const HostToken* item, int32_t, int32_t, int32_t* flag) {
  ModelParseState* state = zparsestate();
  ModelGrammarCtx* ctx = state->grammarCtx;
  char name[kNameMax + 1] = {};
  int32_t n = 0;
  if (item) {
    // A field of kNameMax: a longer name is looked up by its first kNameMax
    // characters.
    n = hostParseItemText(item, name, kNameMax, 102);
    if (n < 0) n = kNameMax;
  }

  *flag = 0;
  int32_t number = 0;
  if (state->dataSet) hostDsFindVar(state->dataSet, name, n, &number, 0);
  if (number != 0) return number;

  for (int32_t k = 0; k < ctx->effNameCount; ++k) {
    const char* e = ctx->effNames[k];
    if (zcmpnocase(name, static_cast<uint64_t>(n), e, std::strlen(e), 0) != 0) continue;
    // EFFECT names get ids counting down from the base: k = 0 gives -10000000, k = 3 gives
    // -10000003. They stay negative, apart from list positions, and the 64-bit arithmetic lets the
    // range test run before narrowing.
    const int64_t id = int64_t{kConstructedBase} - k;
    if (id <= INT32_MIN) {
      zgramerror(msg174::kTooManyEffects, {msgInt(9999999)});
      return 0;
    }
    *flag = 1;
    return static_cast<int32_t>(id);
  }

  zgramerror(msg174::kUnknownName, {msgText(name, n)});
  return 0;
}

int32_t zvarclassify(int32_t v, int32_t defaultRole, int32_t* position, int32_t flag) {
  if (flag == 1) {
    *position = v;
    return kRoleConstructed;
  }
  // The numeric list is searched before the CLASS list, so a variable in both is treated as
  // continuous.
  StmtSlot* numeric = zprocslot(kProcNumericSlot);
  int32_t at = placeIn(numeric, v);
  if (at >= 0) {
    *position = at;
    return kRoleCont;
  }
  at = placeIn(zprocslot(kProcClassSlot), v);
  if (at >= 0) {
    *position = at;
    return kRoleClass;
  }

  // Neither: the variable joins the list of the default role.
  StmtSlot* list = zprocslot(defaultRole == kRoleClass ? kProcClassSlot : kProcNumericSlot);
  if (!list) hostStepEnd(2000, 0);
  list->present = 3;
  list->pad[0] = 11;
  // The count before the append is the zero-based position of the new entry: with 4 variables
  // listed, the fifth gets position 4.
  const int32_t before = listCount(list);
  const int32_t index = hostListAdd(list, 4);
  if (index < 0) hostStepEnd(index == -1 ? 2000 : 1016, 0);
  listItems(list)[index] = v;
  *position = before;
  return defaultRole;
}

int32_t zvarinfo(const EffectSpec* term, const char** name, int32_t* nameLength, int32_t* number,
                 int32_t* position) {
  if (zidcount(term) != 1 || term->nest.count != 0) {
    zgramerror(msg174::kRangeEndNotVariable);
    return 0;
  }
  const int32_t role = term->cont.count > 0 ? kRoleCont : kRoleClass;
  const int32_t id = role == kRoleCont ? term->cont.ids[0] : term->cross.ids[0];
  // Constructed effects share the cross list with CLASS positions; their large negative ids cannot
  // index a PROC list, so the step ends here.
  if (id < -1) {
    hostMsgIssue(kModelCatalog, msg174::kNameListOperator);
    hostStepEnd(2000, 0);
  }
  *position = id;
  const StmtSlot* list = zprocslot(role == kRoleCont ? kProcNumericSlot : kProcClassSlot);
  *number = listItems(list)[id];
  const HostVarInfo* info = nullptr;
  hostVarInfo(zparsestate()->dataSet, *number, &info);
  *name = info ? info->name : "";
  *nameLength = info ? info->nameLength : 0;
  return role;
}

void zvarforget(const EffectSpec* term, int32_t position, int32_t number) {
  (void)term;
  const ModelGrammarCtx* ctx = zparsestate()->grammarCtx;
  // An effect already in the chain may refer to this position, in which case the variable must
  // stay.
  for (const EffectSpec* e = ctx->chainHead; e; e = e->next)
    if (contHolds(e, position)) return;
  StmtSlot* numeric = zprocslot(kProcNumericSlot);
  const int32_t at = placeIn(numeric, number);
  // Only what this effect appended goes back: a variable that was in the list
  // before the effect began keeps its place, so earlier effects' positions hold.
  if (at >= ctx->numListMark) numeric->v.list.count = at;
}
