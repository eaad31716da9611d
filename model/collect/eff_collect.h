// The collection of effect level combinations on the levelize pool's
// threads: set-up (zefflevpar, model_setup.h), the workers, the producer and
// merge that the model data setup drives, and the teardown (zefflevfree).
#pragma once
#include <cstdint>

#include "host/pool.h"
#include "host/sort.h"
#include "model/model_desc.h"

struct LevThread;

// Thread body (argument: its per-thread record) and its work on one buffer:
// 0 done, 1 a key chunk was not obtained.
int32_t zefflevworker(void* record);
int32_t zefflevwork(LevThread* t);

// The producer and merge: reads the records, hands rows of level indexes to the
// workers, and merges their trees into the effects' trees (roots, with spare
// nodes from pool; the effects' combination counts rise). 1 when collected, 0
// after a worker failed (nothing merged; the pool's status tells why).
int32_t zefflevcollect(DesignCtx* c, SortTreeNode** roots, SortTreeNode** spares, HostPool* pool, double* resp,
                       double* weight, double* freq);
