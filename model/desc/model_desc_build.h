// Building the model description from the parsed statements: variable
// records, constructed effects (through zcebuild) and effect records.
#pragma once
#include <cstdint>

#include "model/model_desc.h"

struct HostDataSet;
struct StmtNode;

// 0 when the description is complete; otherwise zcebuild's result (1) with its
// severity recorded in the description. A negative slot skips its part.
int32_t zmodeldesc(ModelDesc* m, HostDataSet* ds, int32_t numericSlot, int32_t classSlot, StmtNode* model,
                   int32_t effectSlot, int32_t noIntercept, int32_t parameterised);

// Position of the first of n records of `size` bytes equal to the key's bytes;
// n when none is; 0 when n < 1.
int32_t zcountequal(const void* records, int32_t n, const void* key, int32_t size);

// A block of the general pool (the description's); exhausted memory ends the
// step (1016).
void* zdescalloc(int64_t size, bool zeroed);

// Constructed effects of the EFFECT statements (Part of the constructed-effect
// work; until it exists only models without EFFECT statements are built).
int32_t zcebuild(ModelDesc* m, HostDataSet* ds, int32_t (**statementRecs)[2]);
