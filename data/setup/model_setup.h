// The model data setup: makes a design context ready for data passes
// (levels, ranges, level combinations, design columns and their names).
#pragma once
#include <cstdint>

#include "data/levels/levels.h"
#include "model/model_desc.h"

// 0 ready; 1 a model variable has no usable value; 2 a REF= text names no
// level; 6 the EFFECT data pass failed.
int32_t zlev(DesignCtx* c);

// Threaded levelization and level collection over the levelize pool.
int32_t zlevpool(DesignCtx* c, LevAccum* acc);
int32_t zefflevpar(DesignCtx* c);
void zefflevfree(DesignCtx* c);
// Frees the levelize pool record when its set-up allocated it; nulls the slot.
void zlevpoolrelease(DesignCtx* c);

// Installs the crossproducts service's entries into the block.
void zxpxinstall(XpxBlock* block);

// Full-rank combination table of one effect; per-effect column names.
void zeffcolidx(ModelDesc* m, HostPool* pool, EffectRec* e, int32_t* scratch);
void zcolnames(ModelDesc* m, HostPool* pool, int32_t effect, int32_t longest);
