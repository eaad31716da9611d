// Subjects and lag tables of lag effects: the subject trees of the lag
// records that need one (two or more WITHIN variables, or DESIGNROLE=), and
// per lag record the table of each subject's lagged level by period.
#include <cstring>

#include "data/fetch/obs_fetch.h"
#include "data/setup/setup_steps.h"
#include "data/trees/key_compare.h"
#include "data/trees/sort_tree.h"
#include "effects/ce_pass.h"
#include "frame/host_services.h"
#include "host/callable.h"
#include "host/kernel.h"
#include "host/msg_ids.h"
#include "model/desc/model_desc_build.h"
#include "numeric/basic.h"

namespace {

constexpr int32_t kLagFailed = 5;

// The key follows the node header at kLagKeyOffset, one 4-byte level index per WITHIN variable.
// The tree calls must be given the same offset and key length.
LagGroupNode* keyNode(DesignCtx* c, const LagDetails* L) {
  return static_cast<LagGroupNode*>(zdesignalloc(c, kLagKeyOffset + 4 * static_cast<int64_t>(L->groupCount), true));
}

// The table an observation belongs to, or null to leave it out.
LagTable* tableOf(const DesignCtx* c, const LagDetails* L) {
  if (L->alternative == nullptr) return L->builtin;
  const double x = c->curValues[L->switchIdx];
  if (zismiss(x)) return nullptr;
  return x == 0 ? L->alternative : L->builtin;
}

// Returns false at the first WITHIN variable with a negative level. The key may then be partly
// written, so the node must not be used until a later call has filled it.
bool subjectKey(const DesignCtx* c, const LagDetails* L, LagGroupNode* node) {
  for (int32_t i = 0; i < L->groupCount; ++i) {
    const int32_t lvl = c->curLevels[L->groupIdx[i]];
    if (lvl < 0) return false;
    node->key[i] = lvl;
  }
  return true;
}

// Subject ordinals are ranks in key order.
void renumber(LagTable* t) {
  // Insertion gave the numbers in order of arrival: keys 7, 3, 5 got 0, 1, 2 and now get 2, 0, 1.
  // The table rows are addressed by these ranks, so this has to happen before zlagtable fills
  // them.
  int32_t k = 0;
  for (SortTreeNode* n = ZTREORD(t->groupTree); n != nullptr; n = ZTREORD(t->groupTree))
    reinterpret_cast<LagGroupNode*>(n)->group = k++;
}

HostMsgArg roleName(const ModelDesc* m, const LagDetails* L) {
  const HostVarInfo* info = m->contVars[L->switchIdx].info;
  return msgText(info->name, info->nameLength);
}

}  // namespace

// Reads the data once for all listed records together and collects the distinct subjects of each.
// zlagtable later looks its observations up in these trees with the keyNode allocated here.
void zsubjecttrees(DesignCtx* c) {
  ModelDesc* m = c->model;
  const int32_t n = m->lagTableCount;
  for (int32_t r = 0; r < n; ++r) {
    LagDetails* L = m->lagTables[r];
    L->keyNode = keyNode(c, L);
    *L->builtin = LagTable{};
    if (L->alternative != nullptr) *L->alternative = LagTable{};
  }
  // Spare nodes per listed record and table: a node that found its key
  // already in the tree serves the next observation.
  auto* spare = static_cast<LagGroupNode**>(zdescalloc(16 * static_cast<int64_t>(n), true));
  hostEntryFn<RecRewindFn>(c->src.rewind)(c);
  while (hostEntryFn<RecNextFn>(c->src.next)(c)) {
    zobsfetch(c, nullptr, nullptr, nullptr);
    for (int32_t r = 0; r < n; ++r) {
      LagDetails* L = m->lagTables[r];
      LagTable* t = tableOf(c, L);
      if (t == nullptr) continue;
      // Slot 2r serves the builtin table and 2r + 1 the alternative. As node is a reference,
      // setting it to null below empties the slot itself.
      LagGroupNode*& node = spare[2 * r + (t == L->alternative ? 1 : 0)];
      if (node == nullptr) node = keyNode(c, L);
      if (!subjectKey(c, L, node)) continue;
      node->group = t->nSubjects;
      // Getting our own link back means the key was new and the tree now holds the node, so it
      // must not be reused. Any other result is an earlier node with the same key.
      if (ztrebld(&t->groupTree, &node->link, 4 * L->groupCount, kLagKeyOffset, &zcmpintkey) == &node->link) {
        ++t->nSubjects;
        node = nullptr;
      }
    }
  }
  for (int32_t r = 0; r < n; ++r) {
    LagDetails* L = m->lagTables[r];
    renumber(L->builtin);
    if (L->alternative != nullptr) renumber(L->alternative);
  }
  // Only the pointer array is freed here; the nodes themselves come from the design allocation.
  zpoolfree(gHostCtx->pools[1], spare);
}

int32_t zlagtable(DesignCtx* c, ConstructedEffect* ce) {
  ModelDesc* m = c->model;
  LagDetails* L = ce->lag;
  ce->colCount = ce->valueCount = m->classVars[L->lagVar].levelCount;
  ce->values = static_cast<double*>(zdesignalloc(c, 8 * static_cast<int64_t>(ce->colCount), true));
  L->stride = m->classVars[L->timeIdx].levelCount;
  // The column count, values and stride above are set in this pass too.
  if (m->flags4 & kMdBuffered) return 0;  // the levelization pass builds no table
  LagTable* T = L->builtin;
  LagTable* T0 = L->alternative;
  // This must agree with the records handled by zsubjecttrees. Without a tree, the levels of the
  // single WITHIN variable number the subjects directly; with one, the table is not reset, since
  // that would drop the tree and its subject count.
  const bool tree = L->groupCount >= 2 || T0 != nullptr;
  if (!tree) {
    *T = LagTable{};
    T->nSubjects = L->groupCount > 0 ? m->classVars[L->groupIdx[0]].levelCount : 0;
  }
  L->curLag = -1;
  const HostMsgArg effect = msgText(ce->effectName, ce->effectNameLen);
  // Only the builtin table is tested, so a record whose subjects all have role 0 fails as well.
  if (T->nSubjects == 0) {
    if (T0 == nullptr)
      hostMsgIssue(174, msg174::kLagNoSubject, {effect});
    else
      hostMsgIssue(174, msg174::kLagNoSubjectNonzero, {effect, roleName(m, L)});
    return kLagFailed;
  }
  for (LagTable* t : {T, T0}) {
    if (t == nullptr) continue;
    const int64_t cells = static_cast<int64_t>(t->nSubjects) * L->stride;
    t->levels = cells > 0 ? static_cast<int32_t*>(zdesignalloc(c, 4 * cells, true)) : nullptr;
  }
  auto* y = static_cast<double*>(zdesignalloc(c, 8 * static_cast<int64_t>(c->respCount > 0 ? c->respCount : 1), false));
  int32_t status = 0;
  hostEntryFn<RecRewindFn>(c->src.rewind)(c);
  while (status == 0 && hostEntryFn<RecNextFn>(c->src.next)(c)) {
    zobsfetch(c, y, nullptr, nullptr);
    const int32_t p = c->curLevels[L->timeIdx];
    if (p < 0) continue;
    LagTable* t = T;
    int32_t s;
    bool roleZero = false;
    if (!tree) {
      s = L->groupCount > 0 ? c->curLevels[L->groupIdx[0]] : -1;
    } else {
      if (T0 != nullptr) {
        const double x = c->curValues[L->switchIdx];
        if (zismiss(x)) continue;
        roleZero = x == 0;
        // An observation of role 0 is accepted only if zanynan reports true for its responses;
        // otherwise the whole table fails.
        if (roleZero && !zanynan(y, c->respCount)) {
          hostMsgIssue(174, msg174::kLagZeroRoleResponse, {effect, roleName(m, L)});
          status = kLagFailed;
          break;
        }
        if (roleZero) t = T0;
      }
      if (!subjectKey(c, L, L->keyNode)) continue;
      auto* node = reinterpret_cast<LagGroupNode*>(
          ztrefind(&t->groupTree, L->keyNode, 4 * L->groupCount, kLagKeyOffset, &zcmpintkey));
      s = node != nullptr ? node->group : -1;
    }
    // Subjects not found in the tree and indices outside the table are passed over without a
    // message.
    if (s < 0 || s >= t->nSubjects || p >= L->stride) continue;
    int32_t& cell = t->levels[static_cast<int64_t>(s) * L->stride + p];
    // A nonzero cell means that this subject already has a level for the period, so the two
    // observations conflict.
    if (cell != 0) {
      if (T0 == nullptr)
        hostMsgIssue(174, msg174::kLagPeriodRepeated, {effect});
      else
        hostMsgIssue(174, roleZero ? msg174::kLagPeriodRepeatedZero : msg174::kLagPeriodRepeatedNonzero,
                     {effect, roleName(m, L)});
      status = kLagFailed;
      break;
    }
    // The offset of 1 keeps 0 free for an empty cell: level 2 is stored as 3, and a level of -1
    // leaves the cell at 0.
    cell = c->curLevels[L->lagVar] + 1;
  }
  // Errors inside the loop break out rather than return, so that y is freed on those paths too.
  c->data->pool->vtbl->free(c->data->pool, y, -1, 4);
  if (status != 0) return status;
  m->lagFlag = 1;
  return 0;
}
