// The tables that report how a run used threads.
#pragma once

struct ProcCtx;

// The PerfSettings factoid: the performance settings in force.
void zperfsettings(ProcCtx* ctx);
// The ScalableTiming table: seconds in the slice-parallel loops and in the rest
// of the BY group.
void zscaltiming(ProcCtx* ctx);
