// The parts of zprocopts: plot switches and one routine per method block.
#pragma once
#include <cstdint>

struct ProcCtx;
struct StmtNode;

void zplotopts(ProcCtx* ctx, const StmtNode* proc);
void zmblockopts(ProcCtx* ctx, const StmtNode* proc);
void zmmblockopts(ProcCtx* ctx, const StmtNode* proc);
// With proc null, the LTS defaults: the block of the LTS fit that sets the
// scale of SCALE=LTS.
void zltsblockopts(ProcCtx* ctx, const StmtNode* proc);
void zsblockopts(ProcCtx* ctx, const StmtNode* proc);

// A zero-filled block of the run from the host context's second pool; a
// block that cannot be had ends the step with 1016.
void* zrunblock(ProcCtx* ctx, int32_t size);
// Copies a 14-character method name into a block.
void zsetmethodname(char* field, const char* name);
