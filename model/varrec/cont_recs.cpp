// Continuous records of the constructed effects' variables, and duplicate
// removal of variable lists.
#include <cstring>

#include "frame/host_services.h"
#include "host/datasets.h"
#include "model/desc/model_desc_build.h"
#include "model/varrec/var_recs.h"

namespace {

int32_t findCont(const ModelDesc* m, int32_t number) {
  for (int32_t j = 0; j < m->contCount; ++j) {
    const HostVarInfo* info = m->contVars[j].info;
    if (info != nullptr && info->number == number) return j;
  }
  return -1;
}

// Moves the records to a larger block and frees the old one, so pointers into contVars go stale.
// contCount is left to the caller.
void growCont(ModelDesc* m, int32_t added) {
  const int64_t bytes = static_cast<int64_t>(sizeof(VarRec)) * (m->contCount + added);
  auto* grown = static_cast<VarRec*>(zdescalloc(bytes, true));
  if (m->contCount > 0) {
    std::memcpy(grown, m->contVars, sizeof(VarRec) * static_cast<size_t>(m->contCount));
    zpoolfree(gHostCtx->pools[1], m->contVars);
  }
  m->contVars = grown;
}

}  // namespace

// Works in two passes: the first finds known variables and counts new ones, so the array grows
// once; the second fills the new records. Resolved entries of numbers become 0, so those still
// positive on return are new variables that were not accepted as numeric, and the result is then
// 1.
int32_t zmapcontvars(HostDataSet* ds, ModelDesc* m, int32_t n, int32_t* numbers, int32_t* positions) {
  const int32_t oldCount = m->contCount;
  int32_t added = 0, out = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (numbers[i] <= 0) continue;
    const int32_t j = findCont(m, numbers[i]);
    if (j >= 0) {
      numbers[i] = 0;
      positions[out++] = j;
    } else {
      // New variables take the places after the old records in list order: with 3 old records the
      // first two get positions 3 and 4.
      positions[out++] = oldCount + added++;
    }
  }
  if (added == 0) return 0;
  growCont(m, added);
  m->contCount = oldCount + added;
  int32_t result = 0, next = oldCount;
  for (int32_t i = 0; i < n; ++i) {
    if (numbers[i] <= 0) continue;
    VarRec* rec = &m->contVars[next];
    hostVarInfo(ds, numbers[i], &rec->info);
    if (rec->info != nullptr && rec->info->type == kVarNumeric) {
      numbers[i] = 0;
      ++next;
    } else {
      result = 1;  // the next new variable fills this record again
    }
  }
  return result;
}

// Keeps the first occurrence of each value in its order. -1 is the deletion mark, so a -1 in the
// input is dropped too: {5, 3, 5, -1, 3} becomes {5, 3} and returns 2.
int32_t zdedupvars(int32_t* values, int32_t n) {
  for (int32_t i = 0; i < n - 1; ++i) {
    if (values[i] == -1) continue;
    for (int32_t j = i + 1; j < n; ++j)
      if (values[j] == values[i]) values[j] = -1;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (values[i] != -1) values[kept++] = values[i];
  return kept;
}
