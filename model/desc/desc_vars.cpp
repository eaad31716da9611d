// Continuous and CLASS variable records of the PROC statement's lists.
#include "host/grammar.h"
#include "host/records.h"
#include "model/desc/desc_internal.h"
#include "model/desc/model_desc_build.h"
#include "model/varrec/var_recs.h"

namespace {

constexpr int32_t kPrepareForReading = 70;

// A missing slot or an empty list counts as 0, and the callers then never read the list's items.
int32_t listCount(const StmtSlot* list) {
  return list != nullptr && list->items != nullptr ? list->v.list.count : 0;
}

// The block is zeroed, so fields that the callers do not set start as 0.
VarRec* records(int32_t n) {
  return static_cast<VarRec*>(zdescalloc(static_cast<int64_t>(sizeof(VarRec)) * n, true));
}

}  // namespace

void zdesccontvars(ModelDesc* m, HostDataSet* ds, const StmtSlot* list) {
  const int32_t n = listCount(list);
  m->contCount = n;
  m->contVars = records(n);
  const auto* numbers = n > 0 ? static_cast<const int32_t*>(list->items) : nullptr;
  // The list holds variable numbers of the data set; record j keeps the list's order, whatever the
  // numbers are.
  for (int32_t j = 0; j < n; ++j) hostVarInfo(ds, numbers[j], &m->contVars[j].info);
}

// The host readies one variable per call; every CLASS variable is readied
// before its record is made.
void zdescclassvars(ModelDesc* m, HostDataSet* ds, const StmtSlot* list) {
  const int32_t n = listCount(list);
  const auto* numbers = n > 0 ? static_cast<const int32_t*>(list->items) : nullptr;
  for (int32_t k = 0; k < n; ++k) hostDsVarsPrepare(hostViewOf(ds), kPrepareForReading, numbers[k], 1);
  m->classCount = n;
  m->classVars = records(n);
  m->totalFmtWidth = 0;
  m->maxFmtWidth = 0;
  for (int32_t k = 0; k < n; ++k) {
    VarRec* v = &m->classVars[k];
    v->orderCode = 'U';
    // These codes are copied from the model, so setDefaults must have run before; a later change
    // of the defaults does not reach records already made.
    v->paramCode = m->defaultParam;
    v->refCode = m->defaultRef;
    v->descending = m->defaultDescending;
    v->cprefix = -1;
    v->lprefix = -1;
    hostVarInfo(ds, numbers[k], &v->info);
    // Comes last, when the record already has its codes and the host's variable information.
    zclassplace(m, v);
  }
}
