// zcebuild: the EFFECT statements of the run become ConstructedEffect records
// of the model description. A first pass counts the records, a second fills
// them.
#include <cstring>

#include "effects/ce_build.h"
#include "frame/host_services.h"
#include "frame/text/text.h"
#include "host/datasets.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "model/desc/model_desc_build.h"
#include "model/grammar/model_grammar.h"
#include "model/varrec/var_recs.h"

namespace {

// Walks the statement list twice. The first walk checks options, stores deduplicated variable
// counts back in the statements and sums the records, so that zcebuild can allocate m->ces once.
// The second hands each statement's first record to the builder for its type, which maps variables
// to CLASS or continuous records. Both walks must arrive at the same number of records, because
// each statement starts where the previous one ended. Moment tables are built last, from the
// finished records, and an error in either walk makes zcebuild return 1.
constexpr int32_t kError = 1012, kEmptyList = 3000;
// The largest int32_t, because ceCount and the record indexes are 32-bit.
constexpr int64_t kMaxRecords = 2147483647;

// The trailing blank is part of the comparison, so a longer name such as EFFECTS does not match;
// the name field must hold at least 7 bytes.
bool isEffect(const StmtNode* n) { return std::memcmp(n->name, "EFFECT ", 7) == 0; }

// Returns null for a count of zero or less, so an empty list needs no special case but its pointer
// must not be read. No constructors run; fields start at zero only when zeroed is set.
template <class T>
T* block(int64_t count, bool zeroed = true) {
  return count > 0 ? static_cast<T*>(zdescalloc(static_cast<int64_t>(sizeof(T)) * count, zeroed)) : nullptr;
}

CeText effectName(const StmtNode* st) {
  CeText t{"", 0};
  znameget(zceslotitems(st, ceslot::kName), 0, &t.text, &t.length);
  return t;
}

// The copy has no terminator and is used with its length. An empty name still gets one byte, so
// the pointer comes from a real allocation.
char* copyText(CeText t) {
  char* c = block<char>(t.length > 0 ? t.length : 1, false);
  if (t.length > 0) std::memcpy(c, t.text, static_cast<size_t>(t.length));
  return c;
}

// Points into the statement's own items, so writing through it changes the statement.
int32_t* vars(const StmtNode* st, int k) { return static_cast<int32_t*>(zceslotitems(st, k)); }

// A variable without information yields an empty text, so the message can still be issued.
HostMsgArg varName(HostDataSet* ds, int32_t number) {
  const HostVarInfo* info = nullptr;
  hostVarInfo(ds, number, &info);
  return info != nullptr ? msgText(info->name, info->nameLength) : msgText("", 0);
}

bool numeric(HostDataSet* ds, int32_t number) {
  const HostVarInfo* info = nullptr;
  hostVarInfo(ds, number, &info);
  return info != nullptr && info->type == kVarNumeric;
}

// Continuous records of numeric variables; a character variable is refused
// with 25 (the list forms of our parser do not check the type).
int32_t* contRecords(ModelDesc* m, HostDataSet* ds, const int32_t* numbers, int32_t n, CeText name, bool* ok) {
  *ok = true;
  // The loop does not stop at the first character variable, so each one gets its own message.
  for (int32_t i = 0; i < n; ++i) {
    if (!numeric(ds, numbers[i])) {
      zceerror(m, msg174::kEffectVariableType, kError, {varName(ds, numbers[i]), msgText(name.text, name.length)});
      *ok = false;
    }
  }
  // An empty list returns null with *ok still true, so callers must test ok and not the pointer.
  if (!*ok || n <= 0) return nullptr;
  // The mapping works on a copy, which keeps the statement's own list out of its reach.
  int32_t* work = block<int32_t>(n, false);
  std::memcpy(work, numbers, 4 * static_cast<size_t>(n));
  int32_t* positions = block<int32_t>(n, false);
  zmapcontvars(ds, m, n, work, positions);
  zpoolfree(gHostCtx->pools[1], work);
  return positions;
}

// Pass 1 for a spline: the checks of the options as given, then the records.
int32_t splineRecords(ModelDesc* m, const StmtNode* st, int32_t n, CeText name, int64_t* records) {
  const int32_t method = static_cast<int32_t>(zceslotnum(st, ceslot::kKnotMethod, kKnotEqual));
  const HostMsgArg effect = msgText(name.text, name.length);
  if (method == kKnotMultiscale) {
    // Omitted scales default to 0 and 7, and equal scales pass. A start of 8 with no end given is
    // refused.
    const int32_t lo = static_cast<int32_t>(zceslotnum(st, ceslot::kStartScale, 0));
    const int32_t hi = static_cast<int32_t>(zceslotnum(st, ceslot::kEndScale, 7));
    if (hi < lo) {
      zceerror(m, msg174::kMultiscaleOrder, kError, {msgInt(lo), msgInt(hi), effect});
      return 1;
    }
  }
  const int32_t degree = static_cast<int32_t>(zceslotnum(st, ceslot::kDegree, 3));
  // The knot number K comes from the length of the list for listed methods, from the count option
  // (default 3) for counted ones, and is 0 for the rest, such as multiscale.
  const bool listed = method == kKnotList || method == kKnotRangeFractions || method == kKnotListWithBoundary;
  const bool counted = method == kKnotEqual || method == kKnotPercentiles;
  const int32_t K = listed    ? zceslotcount(st, ceslot::kKnotList)
                    : counted ? static_cast<int32_t>(zceslotnum(st, ceslot::kKnotCount, 3))
                              : 0;
  const bool natural = stmtFlag(st, ceflag::kNatural);
  int64_t C;
  if (natural) {
    // A natural spline has one column per knot. Below 3 knots a message is issued and 2 columns
    // are assumed.
    C = K;
    if (K < 3 && !(counted && !zceslotgiven(st, ceslot::kKnotCount))) {
      hostMsgIssue(174, msg174::kNaturalFewKnots, {});
      C = 2;
    }
  } else {
    // A cubic with 3 knots has 3 + 1 + 3 = 7 columns; dropping the powers leaves 3, dropping only
    // the intercept leaves 6.
    C = static_cast<int64_t>(degree) + 1 + K;
  }
  // A natural cubic's powers are its intercept and linear columns.
  if (stmtFlag(st, ceflag::kNoPowers))
    C -= natural ? 2 : static_cast<int64_t>(degree) + 1;
  else if (stmtFlag(st, ceflag::kNoInt))
    C -= 1;
  // Reached, for example, by a natural spline with two listed knots and no powers: 2 - 2 = 0
  // columns.
  if (C < 1) {
    zceerror(m, msg174::kSplineNoColumn, kError, {effect});
    return 1;
  }
  SplineDetails s{};
  double* copy = block<double>(zceslotcount(st, ceslot::kKnotList), false);
  if (copy != nullptr)
    std::memcpy(copy, zceslotitems(st, ceslot::kKnotList), 8 * static_cast<size_t>(zceslotcount(st, ceslot::kKnotList)));
  // Only the record count is wanted here; the fill pass resolves the options again through
  // zsplineopts. A separated spline takes one record per piece and variable, so 2 variables with 5
  // pieces each count 10; otherwise it takes one.
  zsplineresolve(m, &s, n, st, name, copy, false);
  *records = s.separate ? n * zsplinepieces(&s) : 1;
  if (copy != nullptr) zpoolfree(gHostCtx->pools[1], copy);
  return 0;
}

int32_t polyDegree(const StmtNode* st) { return static_cast<int32_t>(zceslotnum(st, ceslot::kPolyDegree, 1)); }
// Without its own option the limit per variable equals the degree, and so excludes nothing.
int32_t polyMaxDegree(const StmtNode* st) {
  return static_cast<int32_t>(zceslotnum(st, ceslot::kMaxDegree, polyDegree(st)));
}

// Reports the bytes the records would need and ends the step, so callers need no return after it.
[[noreturn]] void tooLarge(int64_t count) {
  hostMsgNoMemory(count * static_cast<int64_t>(sizeof(ConstructedEffect)));
  hostStepEnd(1016, 0);
}

// Pass 1: checks and record counts of every statement.
int32_t countRecords(ModelDesc* m, int32_t* statements, int64_t* records, int32_t* subjectLags) {
  for (StmtNode* st = zparsestate()->stmtList; st != nullptr; st = st->next) {
    if (!isEffect(st)) continue;
    ++*statements;
    const CeText name = effectName(st);
    // The slot is addressed directly because its count is rewritten below; maxSlot is tested
    // first, as the slot array may end before kVars.
    StmtSlot* list = st->slots != nullptr && st->maxSlot >= ceslot::kVars ? &st->slots[ceslot::kVars] : nullptr;
    if (list == nullptr || !list->present || list->v.list.count == 0) {
      zceerror(m, msg174::kEffectNoVariable, kEmptyList, {msgText(name.text, name.length)});
      return 1;
    }
    // The new count goes back into the statement, so the fill pass sees the same n as this pass.
    list->v.list.count = zdedupvars(static_cast<int32_t*>(list->items), list->v.list.count);
    const int32_t n = list->v.list.count;
    // One record is the default, and it holds for multimember, collection and lag effects.
    int64_t r = 1;
    switch (static_cast<int32_t>(zceslotnum(st, ceslot::kType, 0))) {
      case kCeSpline:
        if (splineRecords(m, st, n, name, &r) != 0) return 1;
        break;
      case kCePolynomial:
        // Separate terms take a record each: 2 variables to degree 2 give 2 linear and 3 quadratic
        // terms, so 5 records.
        if (!stmtFlag(st, ceflag::kNoSeparate)) r = zpolytermtotal(n, polyDegree(st), polyMaxDegree(st));
        // The limit applies to unseparated polynomials too, since their single record holds every
        // term as a column.
        if (zpolytermtotal(n, polyDegree(st), polyMaxDegree(st)) >= kMaxRecords) tooLarge(kMaxRecords);
        break;
      case kCeLag:
        // This condition must match the one in lag() that appends to m->lagTables, because the
        // count sizes that array.
        if (zceslotcount(st, ceslot::kWithin) >= 2 || zceslotgiven(st, ceslot::kDesignRole)) ++*subjectLags;
        break;
      default: break;
    }
    *records += r;
    // The sum is kept in 64 bits and tested after each statement, before zcebuild narrows it to
    // int32_t.
    if (*records >= kMaxRecords) tooLarge(*records);
  }
  return 0;
}

void multimember(ModelDesc* m, HostDataSet* ds, const StmtNode* st, ConstructedEffect* R, int32_t n, CeText name,
                 int32_t* status) {
  R->emptyAllowed = stmtFlag(st, ceflag::kNoEffect);
  R->weighted = stmtFlag(st, ceflag::kStdize);
  R->name = copyText(name);
  R->nameLength = name.length;
  const int32_t w = zceslotcount(st, ceslot::kWeights);
  // Weights are optional, but when given there must be one per variable: 3 variables take 0 or 3
  // weights.
  if (w != 0 && w != n) {
    zceerror(m, msg174::kMultimemberWeights, kError, {msgText(name.text, name.length)});
    *status = 1;
    return;
  }
  R->classCount = n;
  R->classIdx = block<int32_t>(n, false);
  const int32_t* v = vars(st, ceslot::kVars);
  for (int32_t j = 0; j < n; ++j) {
    R->classIdx[j] = zfindclassrec(m, v[j]);
    if (R->classIdx[j] < 0) {
      zceerror(m, msg174::kMultimemberNotClass, kError, {varName(ds, v[j]), msgText(name.text, name.length)});
      *status = 1;
    }
  }
  // Returning only after the loop lets every non-CLASS variable be reported, and keeps negative
  // indexes out of the marking loop that follows.
  if (*status != 0) return;
  for (int32_t j = 0; j < n; ++j) m->classVars[R->classIdx[j]].inMultimember = 1;
  bool ok = true;
  R->contCount = w;
  R->contIdx = contRecords(m, ds, vars(st, ceslot::kWeights), w, name, &ok);
  if (!ok) *status = 1;
  // One zeroed pointer per member variable; the maps themselves are not made here.
  R->memberLevelMaps = block<int32_t*>(n);
}

// Splits a mixed list in two, each part keeping the statement's order: for A x B with A and B as
// CLASS variables, classIdx holds A and B, and contIdx holds x.
void collection(ModelDesc* m, HostDataSet* ds, const StmtNode* st, ConstructedEffect* R, int32_t n, CeText name,
                int32_t* status) {
  R->name = copyText(name);
  R->nameLength = name.length;
  const int32_t* v = vars(st, ceslot::kVars);
  // Both arrays have room for all n variables, as either kind may take the whole list.
  int32_t* conts = block<int32_t>(n, false);
  R->classIdx = block<int32_t>(n, false);
  int32_t nc = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = zfindclassrec(m, v[j]);
    if (k >= 0)
      R->classIdx[R->classCount++] = k;
    else
      conts[nc++] = v[j];
  }
  bool ok = true;
  R->contCount = nc;
  R->contIdx = contRecords(m, ds, conts, nc, name, &ok);
  zpoolfree(gHostCtx->pools[1], conts);
  if (!ok) *status = 1;
}

// Returns the number of records filled, or -1 on error. It must equal what splineRecords counted
// for the statement.
int32_t spline(ModelDesc* m, HostDataSet* ds, StmtNode* st, ConstructedEffect* R, int32_t n, CeText name) {
  bool ok = true;
  R->contCount = n;
  R->contIdx = contRecords(m, ds, vars(st, ceslot::kVars), n, name, &ok);
  if (!ok) return -1;
  R->spline = block<SplineDetails>(1);
  if (zsplineopts(m, R->spline, n, st, name) != 0) return -1;
  R->nInputs = n;
  if (!R->spline->separate) {
    R->name = copyText(name);
    R->nameLength = name.length;
    return 1;
  }
  return zsplinepiecerecs(m, R, name);
}

// The stored count is one more than the text length, so a count of 3 means 2 characters. An absent
// slot gives the default, while one that is present but empty gives an empty text.
CeText slotText(const StmtNode* st, int k, CeText dflt) {
  const StmtSlot* s = stmtSlot(st, k);
  if (s == nullptr) return dflt;
  return {static_cast<const char*>(s->items), s->v.list.count > 0 ? s->v.list.count - 1 : 0};
}

// Fills one record for all terms, or one per term, and returns that number or -1. All term records
// share a single PolyDetails.
int32_t polynomial(ModelDesc* m, HostDataSet* ds, const StmtNode* st, ConstructedEffect* R, int32_t n, CeText name,
                   bool* freqMoments, bool* weightMoments) {
  const int32_t* v = vars(st, ceslot::kVars);
  if (zanyclass(m, n, v)) {
    zceerror(m, msg174::kPolynomialClass, kError, {msgText(name.text, name.length)});
    return -1;
  }
  bool ok = true;
  R->contCount = n;
  R->contIdx = contRecords(m, ds, v, n, name, &ok);
  if (!ok) return -1;
  PolyDetails* d = block<PolyDetails>(1);
  R->poly = d;
  d->nVars = n;
  d->degreeCount = polyDegree(st);
  d->maxDegree = polyMaxDegree(st);
  // Needs the variable count and both degrees set above; the term tables it builds drive the rest
  // of this function.
  zpolyterms(d, R->contIdx);
  d->noSeparate = stmtFlag(st, ceflag::kNoSeparate);
  // The kind is a bit mask: 1 allocates centers, 2 allocates scales, and the default 3 does both.
  // Without the flag it stays 0 from the zeroed block.
  if (stmtFlag(st, ceflag::kStandardize))
    d->standardize = static_cast<uint8_t>(zceslotnum(st, ceslot::kStdKind, 3));
  if (d->standardize != 0 && !stmtFlag(st, ceflag::kPrefixNone)) {
    const CeText p = slotText(st, ceslot::kPrefix, {"s_", 2});
    // This text, like the exponent and product texts below, is not copied: it points into the
    // statement or at a literal, so the statement must outlive the details.
    d->prefix = p.text;
    d->prefixLength = p.length;
  }
  const CeText e = slotText(st, ceslot::kExponent, {"^", 1});
  d->power = e.text;
  d->powerLength = e.length;
  if (!stmtFlag(st, ceflag::kProductNone)) {
    const CeText p = slotText(st, ceslot::kProduct, {"*", 1});
    d->separator = p.text;
    d->separatorLength = p.length;
  }
  // The effect name can only prefix separate terms; an unseparated polynomial ignores the option.
  d->namePrefix = stmtFlag(st, ceflag::kIncludeName) && !d->noSeparate;
  d->labelStyle = stmtFlag(st, ceflag::kExpand);
  // The exponent style wins when both styles are given, and a message says so.
  if (stmtFlag(st, ceflag::kExponent)) {
    d->labelStyle = 0;
    if (stmtFlag(st, ceflag::kExpand)) hostMsgIssue(174, msg174::kExponentAndExpand, {});
  }
  if (d->standardize & 1) d->centers = block<double>(n, false);
  if (d->standardize & 2) d->scales = block<double>(n, false);
  if (d->standardize != 0) {
    d->stdValues = block<double>(n, false);
    d->stdMethod = static_cast<uint8_t>(zceslotnum(st, ceslot::kStdMethod, 3));
    // The flags are only ever raised, so one statement is enough to have the table built for the
    // whole run. The default method 3 raises neither.
    if (d->stdMethod == 1) *freqMoments = true;
    if (d->stdMethod == 2) *weightMoments = true;
  }
  R->nInputs = n;
  const int32_t T = d->monomialCount;
  R->values = block<double>(T);
  if (d->noSeparate) {
    R->colCount = R->valueCount = T;
    zpolylabels(m, R, name.text, name.length);
    return 1;
  }
  // The record's index follows from its address, so R must be an element of m->ces.
  const int32_t first = static_cast<int32_t>(R - m->ces);
  const int32_t* termVars = d->monomials;
  // A term of degree k occupies k entries of the monomials table, hence the step of k. With 2
  // variables to degree 2 the terms start at entries 0, 1, 2, 4 and 6.
  for (int32_t k = 1, t = 0; k <= d->degreeCount; ++k) {
    for (int32_t j = 0; j < d->degreeMonomials[k - 1]; ++j, ++t, termVars += k) {
      // For t = 0 this is R itself, so its contCount and contIdx change from the full variable
      // list to the first term's; nInputs keeps n.
      ConstructedEffect* P = &m->ces[first + t];
      P->isContinuation = t > 0;
      P->primary = first;
      P->poly = d;
      P->isPiece = 1;
      P->pieceCount = T;
      P->nInputs = n;
      // Each piece sees its own element of the one array allocated for R, so pieces must not free
      // their values.
      P->values = R->values + t;
      P->contCount = P->monoDegree = k;
      P->contIdx = P->monoVars = const_cast<int32_t*>(termVars);
      P->type = kCePolynomial;
      P->colCount = P->valueCount = 1;
      P->isPrimary = t == 0;
      zpolylabels(m, P, name.text, name.length);
    }
  }
  return T;
}

// Appends a CLASS record (parameterised by the lag's own coding) when the
// variable is not a CLASS variable yet; its index.
int32_t lagClass(ModelDesc* m, HostDataSet* ds, int32_t number) {
  // Comparing the count before and after shows whether a record was added, so an existing CLASS
  // variable keeps its own coding.
  const int32_t before = m->classCount;
  zaddclassrec(ds, m, 1, &number);
  if (m->classCount > before) m->classVars[m->classCount - 1].paramCode = 2;
  return zfindclassrec(m, number);
}

int32_t lag(ModelDesc* m, HostDataSet* ds, const StmtNode* st, ConstructedEffect* R, CeText name) {
  R->name = copyText(name);
  R->nameLength = name.length;
  LagDetails* L = block<LagDetails>(1);
  R->lag = L;
  L->firstTime = static_cast<int32_t>(zceslotnum(st, ceslot::kNlag, 1));
  L->groupCount = zceslotcount(st, ceslot::kWithin);
  const HostMsgArg effect = msgText(name.text, name.length);
  // Both checks must precede the lookups below, which read the first period variable and size the
  // group list.
  if (!zceslotgiven(st, ceslot::kPeriod)) {
    zceerror(m, msg174::kLagNeedsPeriod, kError, {effect});
    return -1;
  }
  if (L->groupCount == 0) {
    zceerror(m, msg174::kLagNeedsWithin, kError, {effect});
    return -1;
  }
  L->timeIdx = lagClass(m, ds, vars(st, ceslot::kPeriod)[0]);
  L->groupIdx = block<int32_t>(L->groupCount, false);
  for (int32_t j = 0; j < L->groupCount; ++j) L->groupIdx[j] = lagClass(m, ds, vars(st, ceslot::kWithin)[j]);
  const bool role = zceslotgiven(st, ceslot::kDesignRole);
  // The table is shared with the effect record, not copied. Lags with a single within variable and
  // no design role are not entered.
  if (L->groupCount >= 2 || role) m->lagTables[m->lagTableCount++] = L;
  // Only the first listed variable is lagged; any others are ignored.
  const int32_t lagged = vars(st, ceslot::kVars)[0];
  if (!zanyclass(m, 1, &lagged)) {
    zceerror(m, msg174::kLagNotClass, kError, {varName(ds, lagged), effect});
    return -1;
  }
  L->builtin = block<LagTable>(1);
  // -1 stands for no design role variable, since 0 is a valid record index.
  L->switchIdx = -1;
  if (role) {
    bool ok = true;
    int32_t* idx = contRecords(m, ds, vars(st, ceslot::kDesignRole), 1, name, &ok);
    if (!ok) return -1;
    L->switchIdx = idx[0];
    L->alternative = block<LagTable>(1);
  }
  L->levelsDetails = stmtFlag(st, ceflag::kLevels);
  L->lagVar = zfindclassrec(m, lagged);
  R->classCount = 1;
  R->classIdx = block<int32_t>(1, false);
  R->classIdx[0] = L->lagVar;
  return 1;
}

// Runs after the builder, as its messages use R->name. The option is looked at only when details
// are requested; otherwise the blank stays.
void delimiter(ModelDesc* m, const StmtNode* st, ConstructedEffect* R) {
  R->delimiter = ' ';
  const StmtSlot* s = stmtSlot(st, ceslot::kDelimiter);
  if (!R->showDetails || s == nullptr) return;
  const int32_t c = s->v.list.count;
  const HostMsgArg name = msgText(R->name, R->nameLength);
  // The count includes one extra, so 2 means exactly one character. A longer text supplies its
  // first character along with a message.
  if (c >= 2) {
    R->delimiter = static_cast<const char*>(s->items)[0];
    if (c > 2) hostMsgIssue(174, msg174::kDelimiterLong, {name});
  } else {
    hostMsgIssue(174, msg174::kDelimiterEmpty, {name});
  }
  (void)m;
}

// Every continuous record a constructed effect uses, ascending.
EffectMoments* moments(ModelDesc* m) {
  EffectMoments* e = block<EffectMoments>(1);
  char* used = block<char>(m->contCount);
  for (int32_t x = 0; x < m->ceCount; ++x)
    for (int32_t j = 0; j < m->ces[x].contCount; ++j) used[m->ces[x].contIdx[j]] = 1;
  // Each flag is 0 or 1, so the sum counts distinct variables: effects using records 4, 1 and 1
  // give two, listed as 1 and 4.
  for (int32_t v = 0; v < m->contCount; ++v) e->nMomentVars += used[v];
  e->momentVars = block<int32_t>(e->nMomentVars, true);
  for (int32_t v = 0, k = 0; v < m->contCount; ++v)
    if (used[v]) e->momentVars[k++] = v;
  // The sums are sized by all continuous records, so they can be indexed by record number and not
  // by place in momentVars.
  e->sum = block<double>(m->contCount);
  e->sumSq = block<double>(m->contCount);
  if (used != nullptr) zpoolfree(gHostCtx->pools[1], used);
  return e;
}

}  // namespace

int32_t zcebuild(ModelDesc* m, HostDataSet* ds, int32_t (**statementRecs)[2]) {
  int32_t statements = 0, subjectLags = 0;
  int64_t total = 0;
  if (countRecords(m, &statements, &total, &subjectLags) != 0) return 1;
  if (statements == 0) {
    // With no EFFECT statement the model still counts as built, and *statementRecs is left
    // untouched.
    m->constructedBuilt = 1;
    return 0;
  }
  *statementRecs = reinterpret_cast<int32_t(*)[2]>(block<int32_t>(2 * static_cast<int64_t>(statements)));
  m->ceCount = static_cast<int32_t>(total);
  m->ces = block<ConstructedEffect>(total);
  m->lagTableCount = 0;
  m->lagTables = block<LagDetails*>(subjectLags);
  bool freqMoments = false, weightMoments = false;
  int32_t first = 0, k = 0;
  for (StmtNode* st = zparsestate()->stmtList; st != nullptr; st = st->next) {
    if (!isEffect(st)) continue;
    const CeText name = effectName(st);
    // The array never grows during this loop, so the record pointers that builders keep stay
    // valid.
    ConstructedEffect* R = &m->ces[first];
    R->type = static_cast<int32_t>(zceslotnum(st, ceslot::kType, 0));
    const int32_t n = zceslotcount(st, ceslot::kVars);
    R->isPrimary = 1;
    R->nRecords = 0;
    R->showDetails = stmtFlag(st, ceflag::kDetails);
    // Multimember and collection builders report failure through status and keep one record; the
    // others return their count, negative on error.
    int32_t records = 1, status = 0;
    switch (R->type) {
      case kCeMultimember: multimember(m, ds, st, R, n, name, &status); break;
      case kCeCollection: collection(m, ds, st, R, n, name, &status); break;
      case kCeSpline: records = spline(m, ds, st, R, n, name); break;
      case kCePolynomial: records = polynomial(m, ds, st, R, n, name, &freqMoments, &weightMoments); break;
      case kCeLag: records = lag(m, ds, st, R, name); break;
      default: break;
    }
    // Stops without setting constructedBuilt; records already filled stay in the model.
    if (status != 0 || records < 0) return 1;
    delimiter(m, st, R);
    (*statementRecs)[k][0] = first;
    (*statementRecs)[k][1] = records;
    R->nRecords = records;
    // A separated effect or a polynomial has record names of its own, so the effect name is
    // copied. Otherwise both fields share one text, which must not be freed twice.
    if (records > 1 || R->type == kCePolynomial) {
      R->effectName = copyText(name);
      R->effectNameLen = name.length;
    } else {
      R->effectName = R->name;
      R->effectNameLen = R->nameLength;
    }
    first += records;
    ++k;
  }
  // Has to wait for the loop to end, because it scans the contIdx of every record. Each requested
  // table covers all constructed effects, not just the polynomial that asked for it.
  if (freqMoments) m->moments1 = moments(m);
  if (weightMoments) m->moments2 = moments(m);
  m->constructedBuilt = 1;
  return 0;
}
