// Observation fetch: reads the current record into the design context and
// classifies it with a word of flags.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

enum ObsFlags : uint32_t {
  kObsWeight = 0x01,         // weight or frequency missing or not positive
  kObsExplMissing = 0x02,    // an explanatory value is missing
  kObsRespMissing = 0x04,
  kObsLevelNotFound = 0x08,  // a CLASS value of a non-response variable has no level
  kObsContMissing = 0x10,
  kObsEffectUnusable = 0x20,
  kObsEmptyMultimember = 0x40,
  kObsUnusable = 0x27,       // any of these: not usable for fitting
};

uint32_t zobsfetch(DesignCtx* c, double* y, double* w, double* f);
int32_t zeffusable(uint32_t* flags, DesignCtx* c, ModelDesc* m, int32_t e);
// The model's SelectMask, made on first need.
SelectMask* zselectmask(DesignCtx* c, ModelDesc* m);
// 1 when the mask switches entry i of a flag array off.
inline bool zmaskedout(const SelectMask* s, const char* flags, int32_t i) {
  return s != nullptr && s->active == '1' && flags != nullptr && flags[i] == '0';
}
