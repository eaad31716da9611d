// The design row of the current observation, and the constructed-effect
// routines the model data setup and the design row call.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

void zdesignrow(DesignCtx* c, const double* numeric, const int32_t* classIdx, double* row);
int32_t zclassblock(DesignCtx* c, int32_t effect, double* block);
// True when zdesignrow only copies each effect's product into its own column
// (a model of the intercept and continuous effects alone): readers of the
// kept rows may then fill the row from the row record directly
// (zslotdenserow).
bool zdensemodel(const ModelDesc* m);
// zdesignrow of a dense model (zdensemodel) from the current effect entries:
// column e is effect e's product when its level row is 0, else 0. Inline for
// the observation pass, which builds one row per record.
inline void zdensedesignrow(const ModelDesc* m, double* row) {
  for (int32_t e = 0; e < m->effectCount; ++e) {
    const EffectObsEntry& o = m->obsEntries[e];
    row[e] = o.row == 0 ? o.product : 0.0;
  }
}

// Constructed effects (the constructed-effect work).
void zcevalues(DesignCtx* c, ConstructedEffect* ce);
void zcelevlabels(DesignCtx* c, ConstructedEffect* ce);
int32_t zeffpass(DesignCtx* c);
