// The design row of the current observation, and the constructed-effect
// routines the model data setup and the design row call.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

void zdesignrow(DesignCtx* c, const double* numeric, const int32_t* classIdx, double* row);
int32_t zclassblock(DesignCtx* c, int32_t effect, double* block);
// True when zdesignrow only copies each effect's product into its own column
// (a model of the intercept and continuous effects alone): readers of the
// kept rows may then fill the row from the effect entries directly.
bool zdensemodel(const ModelDesc* m);
// That fill: column e is the product of entry e when its row is 0, else 0.
inline void zdenserow(const ModelDesc* m, const EffectObsEntry* entries, double* row) {
  for (int32_t e = 0; e < m->effectCount; ++e) row[e] = entries[e].row == 0 ? entries[e].product : 0.0;
}

// Constructed effects (the constructed-effect work).
void zcevalues(DesignCtx* c, ConstructedEffect* ce);
void zcelevlabels(DesignCtx* c, ConstructedEffect* ce);
int32_t zeffpass(DesignCtx* c);
