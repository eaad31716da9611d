// The run preparation: the MODEL statement's options, the design context and
// model description, the levelization pass, the INEST= map, the OUTEST=
// definition, the McdBlock and the OUTPUT data sets. Everything it builds
// lives for the run.
#pragma once
#include <cstdint>

struct ProcCtx;
struct StmtNode;

void zmodelopts(ProcCtx* ctx, const StmtNode* model);   // steps 1 to 3
void zmodelalpha(ProcCtx* ctx);                         // step 9
void zdesignsetup(ProcCtx* ctx, StmtNode* model);       // steps 4, 5, 8, 10 and 11
int32_t zlevelize(ProcCtx* ctx);
void zinestmap(ProcCtx* ctx);
void zoutestopen(ProcCtx* ctx);
void zmcdblock(ProcCtx* ctx, const StmtNode* model);
void zoutputdefs(ProcCtx* ctx, const StmtNode* model);

// A zero-filled run block of `bytes` (any size); exhausted memory, or a size
// beyond the pools' 32-bit requests, ends the step with 1016.
void* zrunalloc(ProcCtx* ctx, int64_t bytes);
