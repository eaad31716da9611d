// The host sort: the module wraps the routines named in the control block as
// host-callable entries for the duration of one sort.
#include "data/trees/host_sort.h"

#include "host/callable.h"

namespace {

HostSortCtl* blockOf(HostSortWord* params) { return reinterpret_cast<HostSortCtl*>(params - kSortWParams); }

void releaseWord(HostSortWord& w) {
  if (w.p != nullptr) hostEntryRelease(w.p);
  w.p = nullptr;
}

}  // namespace

int32_t zhostsortcb(HostSortWord* params, void* a, void* b, void* c) {
  HostSortCtl* block = blockOf(params);
  auto* first = reinterpret_cast<HostSortRoutineFn*>(block->w[kSortWFirstCopy].p);
  block->w[kSortWFirstCopy].p = nullptr;
  const int32_t result = first != nullptr ? first(params, a, b, c) : 0;
  for (int k = kSortWRoutines; k < kSortWRoutines + 8; ++k)
    if (block->w[k].p != nullptr) hostEntryMake(block->w[k].p, &block->w[k + 8].p);
  return result;
}

int32_t zhostsort(HostSortCtl* block) {
  block->w[kSortWFirstCopy].p = block->w[kSortWFirst].p;
  hostEntryMake(&zhostsortcb, &block->w[kSortWTrampoline].p);
  if (block->w[kSortWSecond].p != nullptr) hostEntryMake(block->w[kSortWSecond].p, &block->w[kSortWSecondEntry].p);
  const int32_t status = hostSortRun(block);
  // Word 30 holds an entry only once the trampoline has run; before that it
  // is the plain copy of word 0, which is not ours to release.
  if (block->w[kSortWFirstCopy].p == block->w[kSortWFirst].p) block->w[kSortWFirstCopy].p = nullptr;
  for (int k = kSortWFirstCopy + 7; k >= kSortWFirstCopy; --k) releaseWord(block->w[k]);
  releaseWord(block->w[kSortWTrampoline]);
  releaseWord(block->w[kSortWSecondEntry]);
  return status;
}
