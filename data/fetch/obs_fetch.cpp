// The observation fetch: CLASS levels, lag levels, standardised continuous
// values, effect products and combination rows of the current record.
#include <cstring>

#include "data/fetch/obs_fetch.h"
#include "data/levels/levels.h"
#include "data/source/record_source.h"
#include "data/trees/key_compare.h"
#include "data/trees/sort_tree.h"
#include "frame/host_services.h"
#include "frame/pool_need.h"
#include "numeric/basic.h"

namespace {

// Turns one source record into levels, standardised values, products and row numbers in the design
// context, and reports what is missing as a word of flags. zobsfetch drives the steps in a fixed
// order: CLASS levels come first because lag lookups and row searches read them, and lags are
// resolved while the continuous values are still raw. A missing explanatory level is forgiven when
// the effects turn out usable without it. The flag word is also read by zeffusable, so the moment
// at which a bit enters it matters.
bool isResponseSlot(const DesignCtx* c, int32_t k) {
  if (c->respLinks == nullptr) return false;
  for (int32_t r = 0; r < c->respCount; ++r)
    if (c->respLinks[r] == &c->curLevels[k]) return true;
  return false;
}

// Level indexes of the CLASS variables; remembers whether a variable the
// model uses has no level (full-rank coding).
uint32_t classLevels(DesignCtx* c, ModelDesc* m, const int32_t* useMask, bool* usedWithoutLevel) {
  uint32_t f = 0;
  for (int32_t k = 0; k < m->classCount; ++k) {
    VarRec* v = &m->classVars[k];
    if (v->info == nullptr || zmaskedout(m->selectMask, m->selectMask ? m->selectMask->classes : nullptr, k)) continue;
    c->curLevels[k] = zlevfind(c->data, v, c->classBufs[k]);
    if (c->curLevels[k] >= 0 || (useMask != nullptr && useMask[k] == 0)) continue;
    // A CLASS variable that is a response makes the response missing, not the explanatory side,
    // and never counts as a level not found.
    if (isResponseSlot(c, k)) {
      f |= kObsRespMissing;
      continue;
    }
    f |= kObsExplMissing | kObsLevelNotFound;
    if (m->flags4 & kMdFullRank) {
      // The mask is read directly here, although it is inactive. Making it in the middle of the
      // loop therefore does not cause later variables to be skipped.
      SelectMask* s = zselectmask(c, m);
      if (s->classes[k] == '1') *usedWithoutLevel = true;
    }
  }
  return f;
}

// Current lag level of one lag effect; false when the observation has none.
// Group keys are only looked up: a key that is not in the group tree gives no
// group.
bool lagLevel(DesignCtx* c, LagDetails* L) {
  // Set first, so that each early return leaves the effect with no lag level.
  L->curLag = -1;
  if (L->noLag) return false;
  LagTable* t = L->builtin;
  // An overriding table wins outright; otherwise the alternative is taken when the switch variable
  // is exactly 0, and the builtin one in the remaining cases.
  if (L->overriding != nullptr) {
    t = L->overriding;
  } else if (L->alternative != nullptr) {
    // The switch is compared with 0 in its raw form, so this must run before continuousValues
    // rescales curValues.
    const double sw = c->curValues[L->switchIdx];
    if (zismiss(sw)) return false;
    if (sw == 0.0) t = L->alternative;
  }
  if (t == nullptr || t->levels == nullptr) return false;
  int32_t g;
  if (t->groupTree == nullptr) {
    // Without a group tree the level of the first group variable is the group number itself, or 0
    // when there are no group variables.
    g = L->groupCount > 0 ? c->curLevels[L->groupIdx[0]] : 0;
  } else {
    for (int32_t i = 0; i < L->groupCount; ++i) {
      const int32_t lvl = c->curLevels[L->groupIdx[i]];
      if (lvl < 0) return false;
      L->keyNode->key[i] = lvl;
    }
    // The search is handed the address of a local copy, so t->groupTree itself cannot be changed
    // by a lookup.
    SortTreeNode* root = t->groupTree;
    auto* node = reinterpret_cast<LagGroupNode*>(
        ztrefind(&root, L->keyNode, 4 * L->groupCount, kLagKeyOffset, &zcmpintkey));
    g = node != nullptr ? node->group : -1;
  }
  const int32_t time = c->curLevels[L->timeIdx];
  if (g < 0 || time < 0) return false;
  // A time before the first one is a valid outcome with its own code, -2, and does not make the
  // observation missing.
  if (time < L->firstTime) {
    L->curLag = -2;
    return true;
  }
  // Entries are stored one higher than the level, with 0 for none. With firstTime 2, stride 10,
  // time 5 and group 3, entry 33 is read; a stored 4 gives level 3, a stored 0 gives -1 and no
  // lag.
  L->curLag = t->levels[(time - L->firstTime) + g * L->stride] - 1;
  return L->curLag != -1;
}

uint32_t lagLevels(DesignCtx* c, ModelDesc* m) {
  uint32_t f = 0;
  for (int32_t x = 0; x < m->ceCount; ++x) {
    ConstructedEffect& ce = m->ces[x];
    if (ce.type != kCeLag || ce.lag == nullptr) continue;
    if (zmaskedout(m->selectMask, m->selectMask ? m->selectMask->constructed : nullptr, x)) continue;
    if (!lagLevel(c, ce.lag)) f |= kObsExplMissing;
  }
  return f;
}

// Every effect usable: the missing explanatory value does not matter.
bool everyEffectUsable(uint32_t* f, DesignCtx* c, ModelDesc* m) {
  // zeffusable may add flags to *f on the way, and these remain when the answer is false.
  for (int32_t e = 0; e < m->effectCount; ++e) {
    if (zmaskedout(m->selectMask, m->selectMask ? m->selectMask->effects : nullptr, e)) continue;
    const EffectRec& E = m->effects[e];
    if (E.ceCount > 0 && zeffusable(f, c, m, e) != 1) return false;
    for (int32_t i = 0; i < E.classCount; ++i)
      if (c->curLevels[E.classIdx[i]] == -1) return false;
  }
  return true;
}

uint32_t continuousValues(DesignCtx* c, ModelDesc* m) {
  uint32_t f = 0;
  for (int32_t j = 0; j < m->contCount; ++j) {
    const VarRec& v = m->contVars[j];
    if (v.info == nullptr) continue;
    if (zmaskedout(m->selectMask, m->selectMask ? m->selectMask->continuous : nullptr, j)) continue;
    const double x = c->curValues[j];
    if (zismiss(x)) {
      f |= kObsExplMissing | kObsContMissing;
    } else if (!(m->flags4 & kMdRawContinuous)) {
      // With centre 5 and half range 2, a value of 8 becomes 1.5. A constant variable has half
      // range 0 and becomes 0, which avoids the division. The value is overwritten, so this may
      // run only once per fetched record.
      c->curValues[j] = v.halfRange > 0 ? (x - v.centre) / v.halfRange : 0;
    }
  }
  return f;
}

// A negative value fails in both modes; zero fails unless zeros are allowed.
bool notPositive(double x, bool zeroAllowed) { return zeroAllowed ? x < 0 : x <= 0; }

uint32_t weightAndFrequency(const DesignCtx* c, const ModelDesc* m, const double* w, const double* fr) {
  const bool zeroOk = (m->flags5 & kMdZeroWeightOk) != 0;
  uint32_t f = 0;
  if (w != nullptr && c->weights != nullptr && (zismiss(*w) || notPositive(*w, zeroOk))) f |= kObsWeight;
  if (fr != nullptr && c->freqVar != nullptr && (zismiss(*fr) || notPositive(*fr, zeroOk))) f |= kObsWeight;
  return f;
}

// Product of the continuous variables of each effect; an effect with none gets 1. A missing
// product is reported through the return value and not through flags, because zeffusable would
// otherwise return at once for the effects that follow.
uint32_t effectProducts(DesignCtx* c, ModelDesc* m, uint32_t* flags) {
  uint32_t f = 0;
  // The tables stay where they are for the record; only the values are read
  // anew, after a constructed effect may have set them.
  const EffectRec* effects = m->effects;
  const VarRec* contVars = m->contVars;
  const double* values = c->curValues;
  EffectObsEntry* entries = m->obsEntries;
  const char* masked = m->selectMask ? m->selectMask->effects : nullptr;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    if (zmaskedout(m->selectMask, masked, e)) continue;
    const EffectRec& E = effects[e];
    if (E.ceCount > 0) zeffusable(flags, c, m, e);
    double product = 1.0;
    for (int32_t i = 0; i < E.contCount; ++i) {
      const int32_t j = E.contIdx[i];
      if (contVars[j].info == nullptr) continue;
      const double x = values[j];
      // Once missing, the product stays missing whatever factors follow.
      product = zismiss(product) || zismiss(x) ? zmissing() : product * x;
    }
    entries[e].product = product;
    if (zismiss(product)) f |= kObsEffectUnusable;
  }
  return f;
}

// Rows are crossed indexes then nested ones; they are ordered by the nested
// part first.
int compareRow(const int32_t* row, const DesignCtx* c, const EffectRec& E) {
  const int32_t nc = E.crossedCount, m = E.classCount;
  // With one crossed and one nested index, row (2, 1) sorts before the current (1, 2), since the
  // nested 1 < 2 decides before the crossed part is looked at.
  for (int32_t i = nc; i < m; ++i) {
    const int32_t a = row[i], b = c->curLevels[E.classIdx[i]];
    if (a != b) return a < b ? -1 : 1;
  }
  for (int32_t i = 0; i < nc; ++i) {
    const int32_t a = row[i], b = c->curLevels[E.classIdx[i]];
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// Row number of the current level combination: 0 for an effect without CLASS variables, -1 without
// a table, and n when the combination was not observed. The table must be in compareRow's order.
int32_t combinationRow(const DesignCtx* c, const EffectRec& E) {
  const int32_t m = E.classCount, n = E.comboCount;
  if (m == 0) return 0;
  if (E.observedTable == nullptr) return -1;
  if (n <= 0) return n;
  auto row = [&](int32_t i) { return E.observedTable + static_cast<int64_t>(i) * m; };
  // Both ends are tested first because the bisection probes only rows strictly between lo and hi.
  // With n = 5 it tries row 2, then 1 or 3, and then gives up.
  if (compareRow(row(n - 1), c, E) == 0) return n - 1;
  if (compareRow(row(0), c, E) == 0) return 0;
  int32_t lo = 0, hi = n - 1;
  while (hi - 1 > lo) {
    const int32_t mid = (lo + hi) / 2;
    const int cmp = compareRow(row(mid), c, E);
    if (cmp == 0) return mid;
    if (cmp < 0)
      lo = mid;
    else
      hi = mid;
  }
  return n;
}

uint32_t combinationRows(DesignCtx* c, ModelDesc* m) {
  uint32_t f = 0;
  for (int32_t e = 0; e < m->effectCount; ++e) {
    if (zmaskedout(m->selectMask, m->selectMask ? m->selectMask->effects : nullptr, e)) continue;
    const EffectRec& E = m->effects[e];
    const int32_t r = combinationRow(c, E);
    m->obsEntries[e].row = r;
    // A row number equal to comboCount means not found, including the case of an empty table.
    if (r >= E.comboCount && E.classCount > 0 && E.observedTable != nullptr) f |= kObsEffectUnusable | kObsExplMissing;
  }
  return f;
}

}  // namespace

uint32_t zobsfetch(DesignCtx* c, double* y, double* w, double* fr) {
  ModelDesc* m = c->model;
  if (c->src.fetch == nullptr) hostEntryMake(&zrecget, &c->src.fetch);
  hostEntryFn<RecFetchFn>(c->src.fetch)(c, "zcywf", c->curValues, c->classBufs, y, w, fr);
  uint32_t f = 0;

  int32_t* useMask = nullptr;
  if (m->classCount > 0 && c->src.aux != nullptr) {
    useMask = static_cast<int32_t*>(
        zpoolneedornull(nullptr, c->data->pool, 4 * static_cast<int64_t>(m->classCount), kPoolZeroed));
    hostEntryFn<RecAuxFn>(c->src.aux)(useMask, m->auxArg, c);
  }
  bool usedWithoutLevel = false;
  f |= classLevels(c, m, useMask, &usedWithoutLevel);
  if (m->lagFlag) f |= lagLevels(c, m);
  // The flag may come from a variable that no effect depends on for this record. Only the
  // explanatory bit is withdrawn; kObsLevelNotFound stays as a record of the lookup.
  if ((f & kObsExplMissing) && m->ceCount > 0 && everyEffectUsable(&f, c, m)) {
    f &= ~static_cast<uint32_t>(kObsExplMissing);
    usedWithoutLevel = false;
  }
  f |= continuousValues(c, m);

  if (c->extraExpl != nullptr && zismiss(c->extraExpl->curValue)) f |= kObsExplMissing;
  if (c->extraResp2 != nullptr && zismiss(c->extraResp2->curValue)) f |= kObsRespMissing;
  if (y != nullptr && zanynan(y, c->respCount)) f |= kObsRespMissing;
  if (c->extraResp1 != nullptr && zismiss(c->extraResp1->curValue)) f |= kObsRespMissing;
  f |= weightAndFrequency(c, m, w, fr);

  // The call also sets bits in f through the pointer, so it is completed before its own result is
  // merged.
  const uint32_t products = effectProducts(c, m, &f);
  f |= products;
  if (!(m->flags4 & kMdFullRank)) f |= combinationRows(c, m);
  // Added last, since this bit in f would have made zeffusable return early during the products.
  if (usedWithoutLevel) f |= kObsEffectUnusable;
  if (useMask != nullptr) zpoolfree(c->data->pool, useMask);
  return f;
}
