// Usable-observation predicates that the model data setup installs in the
// design context. The record sources' rewinds and the tree comparators of the
// setup are in data/source/ and data/trees/key_compare.h.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

int32_t zobsusable(DesignCtx* c, double* responses);
int32_t zobsusablew(DesignCtx* c, double* weight);
