// Phases of a BY group that the procedure main drives: the fit of the group,
// the TEST and OUTPUT statements that follow the MODEL statement, and the
// release of the group's design data.
#pragma once
#include <cstdint>

struct ProcCtx;
struct StmtNode;
struct DesignCtx;

int32_t zfitgroup(ProcCtx* ctx, StmtNode* model);
int32_t ztests(ProcCtx* ctx, StmtNode* test);
int32_t zoutdata(ProcCtx* ctx, StmtNode* output);
void zdesignfree(DesignCtx* design, int32_t mode);
