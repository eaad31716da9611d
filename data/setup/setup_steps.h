// Steps of zlev, one group per file.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

void zlevprelude(DesignCtx* c);                 // multimember check, options, moments, weights, record source
int32_t zlevlevelize(DesignCtx* c);             // levels and ranges; 2 for a REF= text without level
int32_t zlevdatacheck(const DesignCtx* c);      // 1 when a model variable has no usable value
void zlevworkarrays(DesignCtx* c);
void zlevcombinations(DesignCtx* c);
void zlevlabelwidths(ModelDesc* m);
void zlevcolumncounts(ModelDesc* m);
void zlevtuples(DesignCtx* c);
void zlevnames(DesignCtx* c);
void zlevuniquenames(DesignCtx* c);
void zlevpredicates(DesignCtx* c);

// A block of the design pool; exhausted memory ends the step (1016).
void* zdesignalloc(DesignCtx* c, int64_t size, bool zeroed);
