// Names of effects with constructed parts, and the search for the effect
// records of an effect written in a TEST statement.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

void zeffname(ModelDesc* m, EffectRec* e);
// 1 when found: *first is the first record made from the matching parsed
// effect and *count the number of consecutive records made from it.
int32_t zfindeffect(const EffectSpec* query, const ModelDesc* m, const int32_t* colCounts, int32_t* first,
                    int32_t* count);
