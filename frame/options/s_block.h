// The S block of the S start of MM, and the default K0 of a chi function.
#pragma once
#include <cstdint>

struct ProcCtx;
struct StmtNode;

double zchidefaultk0(int32_t chi);
void zsstartopts(ProcCtx* ctx, const StmtNode* proc, int32_t chi, double k0);
