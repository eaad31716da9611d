// Effect records of the MODEL statement's effect chain, the Intercept first.
// An effect crossing constructed effects that were split into pieces becomes
// one record per combination of pieces.
#include <cstring>

#include "frame/host_services.h"
#include "frame/text/text.h"
#include "host/grammar.h"
#include "model/desc/desc_internal.h"
#include "model/desc/model_desc_build.h"
#include "model/grammar/model_grammar.h"
#include "model/names/effect_names.h"

namespace {

constexpr char kIntercept[] = "Intercept";

// Constructed identifiers count downwards from kConstructedBase: the base itself is statement 0,
// and base - 2 is statement 2.
bool isConstructedId(int32_t id) { return id <= kConstructedBase; }
int32_t statementOf(int32_t id) { return kConstructedBase - id; }

int32_t* ints(int64_t n) { return static_cast<int32_t*>(zdescalloc(4 * n, false)); }

// Multiplies the piece counts of the crossed constructed effects: pieces of 2 and 3 give 6
// records, and an effect without any gives 1.
int32_t copyCount(const ModelDesc* m, const EffectSpec* s) {
  int32_t c = 1;
  for (int32_t i = 0; i < s->cross.count; ++i)
    if (isConstructedId(s->cross.ids[i])) c *= m->ceStatementRecs[statementOf(s->cross.ids[i])][1];
  return c;
}

void copyName(EffectRec* e, const EffectSpec* s) {
  const int32_t n = s->nameLen > 0 && s->name != nullptr ? s->nameLen : 0;
  e->name = static_cast<char*>(zdescalloc(n + 1, false));
  const uint64_t trimmed = zlentrim(s->name, static_cast<uint64_t>(n));
  if (n > 0) std::memcpy(e->name, s->name, static_cast<size_t>(n));
  e->name[n] = '\0';
  // Equal without regard to case means 9 characters before the blanks.
  if (zcmpnocase(s->name, trimmed, kIntercept, sizeof kIntercept - 1, 0) == 0)
    std::memcpy(e->name, kIntercept, sizeof kIntercept);
}

// Constructed identifiers move out of the CLASS block into the part list,
// as the first records of their statements.
void takeConstructedParts(ModelDesc* m, EffectRec* e) {
  int32_t parts = 0;
  for (int32_t i = 0; i < e->classCount; ++i)
    if (isConstructedId(e->classIdx[i])) ++parts;
  if (parts == 0) return;
  e->ceIdx = ints(parts);
  int32_t kept = 0, crossedKept = 0;
  for (int32_t i = 0; i < e->classCount; ++i) {
    const int32_t id = e->classIdx[i];
    if (isConstructedId(id)) {
      // Holds the statement number for now; the last loop turns it into the statement's first
      // record in ces.
      e->ceIdx[e->ceCount++] = statementOf(id);
      continue;
    }
    // crossedCount still has its old value here, so i tells which side of the block the identifier
    // came from.
    if (i < e->crossedCount) ++crossedKept;
    // Compacting in place works because kept never passes i. With ids A, X, B, two of them crossed
    // and X constructed, the block becomes A, B with one crossed.
    e->classIdx[kept++] = id;
  }
  e->crossedCount = crossedKept;
  e->nestedIdx = e->classIdx + crossedKept;
  // Nothing is left in the block, so it is freed and all four pointers into it are cleared
  // together.
  if (kept == 0) {
    zpoolfree(gHostCtx->pools[1], e->classIdx);
    e->classIdx = e->crossedIdx = e->nestedIdx = e->classWork = nullptr;
    e->nestedCount = 0;
  }
  e->classCount = kept;
  e->constructedSet = m;
  for (int32_t j = 0; j < e->ceCount; ++j) e->ceIdx[j] = m->ceStatementRecs[e->ceIdx[j]][0];
}

// Relies on a zeroed record: without CLASS identifiers the pointers stay null, and ceCount is
// counted up from 0.
void fillRecord(ModelDesc* m, EffectRec* e, const EffectSpec* s) {
  e->spec = s;
  e->contCount = s->cont.count;
  e->contIdx = ints(e->contCount);
  if (e->contCount > 0) std::memcpy(e->contIdx, s->cont.ids, 4 * static_cast<size_t>(e->contCount));
  const int32_t total = s->cross.count + s->nest.count;
  if (total > 0) {
    // One block serves two uses: the first half holds the crossed and then the nested identifiers,
    // the second half is classWork. Two crossed and one nested take 6 integers, with nestedIdx at
    // 2 and classWork at 3.
    e->classIdx = ints(2 * static_cast<int64_t>(total));
    if (s->cross.count > 0) std::memcpy(e->classIdx, s->cross.ids, 4 * static_cast<size_t>(s->cross.count));
    if (s->nest.count > 0)
      std::memcpy(e->classIdx + s->cross.count, s->nest.ids, 4 * static_cast<size_t>(s->nest.count));
    e->crossedIdx = e->classIdx;
    e->nestedIdx = e->classIdx + s->cross.count;
    e->classWork = e->classIdx + total;
  }
  e->crossedCount = s->cross.count;
  e->nestedCount = s->nest.count;
  e->classCount = total;
  copyName(e, s);
  e->model = m;
  takeConstructedParts(m, e);
  // Keeps the name from the statement; the copies made by splitRecords share this pointer.
  e->givenName = e->name;
}

// Records 1..c-1 of the group copy record 0; record t takes the pieces of
// t written in mixed radix, the last part fastest.
void splitRecords(ModelDesc* m, EffectRec* group, int32_t c) {
  EffectRec& first = group[0];
  first.name = nullptr;
  const int32_t p = first.ceCount;
  int32_t* radix = ints(p);
  int32_t* stride = ints(p);
  for (int32_t j = p - 1; j >= 0; --j) {
    const int32_t pieces = m->ces[first.ceIdx[j]].pieceCount;
    radix[j] = pieces > 1 ? pieces : 1;
    // For parts with 2 and 3 pieces the radices are 2, 3 and the strides 3, 1. Record 4 then takes
    // offset 1 in both parts.
    stride[j] = j == p - 1 ? 1 : stride[j + 1] * radix[j + 1];
  }
  int32_t* base = ints(p);
  std::memcpy(base, first.ceIdx, 4 * static_cast<size_t>(p));
  for (int32_t t = 0; t < c; ++t) {
    EffectRec& r = group[t];
    if (t > 0) {
      r = first;
      // A copy needs its own part list, or the pieces written below would overwrite record 0's.
      // The class, continuous and givenName pointers still lead to record 0's blocks, which isCopy
      // marks.
      r.ceIdx = ints(p);
      r.isCopy = 1;
    }
    // Adding an offset to the first record requires the pieces of one statement to be consecutive
    // in ces.
    for (int32_t j = 0; j < p; ++j) r.ceIdx[j] = base[j] + (t / stride[j]) % radix[j];
    zeffname(m, &r);
  }
  zpoolfree(gHostCtx->pools[1], radix);
  zpoolfree(gHostCtx->pools[1], stride);
  zpoolfree(gHostCtx->pools[1], base);
}

void makeIntercept(EffectRec* e, ModelDesc* m) {
  e->name = static_cast<char*>(zdescalloc(sizeof kIntercept, false));
  std::memcpy(e->name, kIntercept, sizeof kIntercept);
  e->model = m;
}

}  // namespace

void zdesceffects(ModelDesc* m, const StmtSlot* list, int32_t noIntercept) {
  const int32_t parsed = list != nullptr && list->items != nullptr ? list->v.list.count : 0;
  auto* const* specs = parsed > 0 ? static_cast<EffectSpec* const*>(list->items) : nullptr;
  m->parsedEffectCount = parsed;
  m->effectCopies = ints(parsed);
  int32_t records = 0;
  for (int32_t i = 0; i < parsed; ++i) {
    m->effectCopies[i] = copyCount(m, specs[i]);
    records += m->effectCopies[i];
  }
  // One extra record in front is taken whether or not there is an Intercept, so the parsed effects
  // start at index 1.
  auto* all = static_cast<EffectRec*>(zdescalloc(static_cast<int64_t>(sizeof(EffectRec)) * (records + 1), true));
  int32_t next = 1;
  for (int32_t i = 0; i < parsed; ++i) {
    EffectRec* group = &all[next];
    fillRecord(m, group, specs[i]);
    const int32_t c = m->effectCopies[i];
    if (c >= 2)
      splitRecords(m, group, c);
    else if (group->ceCount > 0)
      zeffname(m, group);
    next += c;
  }
  // Without an Intercept, effects points one record into the block and is not the address that was
  // allocated.
  m->effects = all + 1;
  m->effectCount = records;
  if (!noIntercept) {
    m->effects = all;
    makeIntercept(all, m);
    ++m->effectCount;
  }
  // Sized after the Intercept has been counted, so that it has an entry too.
  m->obsEntries = static_cast<EffectObsEntry*>(
      zdescalloc(static_cast<int64_t>(sizeof(EffectObsEntry)) * m->effectCount, true));
}
