// CLASS records that the constructed-effect builder finds, checks and appends.
#include <cstring>

#include "frame/host_services.h"
#include "host/datasets.h"
#include "model/desc/model_desc_build.h"
#include "model/varrec/var_recs.h"

int32_t zfindclassrec(const ModelDesc* m, int32_t number) {
  for (int32_t k = 0; k < m->classCount; ++k) {
    const HostVarInfo* info = m->classVars[k].info;
    if (info != nullptr && info->number == number) return k;
  }
  return -1;
}

int32_t zanyclass(const ModelDesc* m, int32_t n, const int32_t* numbers) {
  for (int32_t k = 0; k < m->classCount; ++k) {
    const HostVarInfo* info = m->classVars[k].info;
    if (info == nullptr) continue;
    for (int32_t i = 0; i < n; ++i)
      if (info->number == numbers[i]) return 1;
  }
  return 0;
}

// Appended records keep the other fields zero except REF: a REF code of 0
// would make level 0 the reference and move it to the end of the levels
// (the periods of a lag effect would lose their natural order), so they take
// the last level like the CLASS statement's variables.
void zaddclassrec(HostDataSet* ds, ModelDesc* m, int32_t, const int32_t* number) {
  const int32_t v = *number;
  if (v < 1 || zfindclassrec(m, v) >= 0) return;
  auto* grown = static_cast<VarRec*>(zdescalloc(static_cast<int64_t>(sizeof(VarRec)) * (m->classCount + 1), true));
  if (m->classCount > 0) {
    std::memcpy(grown, m->classVars, sizeof(VarRec) * static_cast<size_t>(m->classCount));
    zpoolfree(gHostCtx->pools[1], m->classVars);
  }
  m->classVars = grown;
  VarRec* rec = &grown[m->classCount];
  hostVarInfo(ds, v, &rec->info);
  rec->refCode = -2;
  zclassplace(m, rec);
  ++m->classCount;
}
