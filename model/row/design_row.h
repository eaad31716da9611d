// The design row of the current observation, and the constructed-effect
// routines the model data setup and the design row call.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

void zdesignrow(DesignCtx* c, const double* numeric, const int32_t* classIdx, double* row);
int32_t zclassblock(DesignCtx* c, int32_t effect, double* block);

// Constructed effects (the constructed-effect work).
void zcevalues(DesignCtx* c, ConstructedEffect* ce);
void zcelevlabels(DesignCtx* c, ConstructedEffect* ce);
int32_t zeffpass(DesignCtx* c);
