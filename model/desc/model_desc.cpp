// zmodeldesc: the model description of a run, built once before any
// observation is read.
#include "host/grammar.h"
#include "model/desc/desc_internal.h"
#include "model/desc/model_desc_build.h"
#include "model/grammar/model_grammar.h"

namespace {

constexpr int32_t kDefaultNameWidth = 20;

void setDefaults(ModelDesc* m) {
  const ModelGrammarCtx* g = zparsestate()->grammarCtx;
  m->nameWidth = g != nullptr ? g->nameWidth : kDefaultNameWidth;
  m->severity = 0;
  m->defaultOrder = 'M';
  m->defaultParam = 0;
  m->defaultRef = -2;
  m->defaultDescending = 0;
}

// Also clears the bit when on is 0, so an earlier setting does not survive.
void setFlag(uint8_t& flags, uint8_t bit, int32_t on) {
  flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
}

}  // namespace

// maxSlot is the highest valid index, not a count: with maxSlot 3, slots 0 to 3 exist.
StmtSlot* zdescslot(StmtNode* node, int32_t k) {
  if (node == nullptr || node->slots == nullptr || k < 0 || k > node->maxSlot) return nullptr;
  return &node->slots[k];
}

int32_t zmodeldesc(ModelDesc* m, HostDataSet* ds, int32_t numericSlot, int32_t classSlot, StmtNode* model,
                   int32_t effectSlot, int32_t noIntercept, int32_t parameterised) {
  // Must come first, because zdescclassvars copies these defaults into its records.
  setDefaults(m);
  StmtNode* proc = zparsestate()->stmtList;
  if (numericSlot >= 0) zdesccontvars(m, ds, zdescslot(proc, numericSlot));
  if (classSlot >= 0) zdescclassvars(m, ds, zdescslot(proc, classSlot));
  // Comes before the effects, whose record counts and part lists are read from ceStatementRecs. A
  // failure returns with effects and flags not yet set.
  if (!m->constructedBuilt) {
    const int32_t r = zcebuild(m, ds, &m->ceStatementRecs);
    if (r != 0) return r;
  }
  if (effectSlot >= 0) zdesceffects(m, zdescslot(model, effectSlot), noIntercept);
  setFlag(m->flags4, kMdNoIntercept, noIntercept);
  setFlag(m->flags4, kMdFullRank, parameterised);
  // Needs both the effect records and the constructed effects, so it runs after them.
  zdesclabelvars(m);
  return 0;
}
