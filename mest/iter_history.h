// The IterHistory table of the iteratively reweighted fits (M and MM): one
// row per iteration with the objective, the estimates on the data scale and
// the scale.
#pragma once

struct ProcCtx;

// Computes the objective of the current fit into iterObjective, the data-
// scale coefficients into iterCoef, and appends one row to curTable.
void ziterrow(ProcCtx* ctx);

// Creates and opens the table (curTable, curHandle, iterCoef from fitPool)
// and writes the start row with the iteration number 0.
void ziterhistopen(ProcCtx* ctx);
// Finishes the table and closes its output, which publishes it.
void ziterhistclose(ProcCtx* ctx);
