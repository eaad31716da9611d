// Release of the design context's groups of data by flag bits.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

enum DesignFreeFlags : int32_t {
  kFreeLevelTables = 0x01,
  kFreeWorkArrays = 0x02,
  kFreeHostEntries = 0x04,
  kFreeXpxBlock = 0x08,
  kFreeObsBuffers = 0x10,
  kFreeDesignPool = 0x20,
  kFreeLevPool = 0x40,
  kFreeAll = -1,
};

// A null context does nothing; each group frees only what is present.
void zdesignfree(DesignCtx* c, int32_t flags);
