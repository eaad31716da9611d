// Parts of the observation pass.
#pragma once

struct ProcCtx;

// The one observation of the XDATA$= data set in the current BY group.
void zxdatapass(ProcCtx* ctx);
