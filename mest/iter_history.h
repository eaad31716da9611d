// The IterHistory table of the iteratively reweighted fits (M and MM): one
// row per iteration with the objective, the estimates on the data scale and
// the scale.
#pragma once

struct ProcCtx;

// The objective function of the fit (rho of a scaled residual), which the
// fit hands in.
using IterRhoFn = double (*)(const ProcCtx* ctx, double u);

// Computes the objective of the current fit into iterObjective, the data-
// scale coefficients into iterCoef, and appends one row to curTable.
void ziterrow(ProcCtx* ctx, IterRhoFn rho);

// Creates and opens the table (curTable, curHandle, iterCoef from fitPool)
// and writes the start row with the iteration number 0.
void ziterhistopen(ProcCtx* ctx, IterRhoFn rho);
// Finishes the table and closes its output, which publishes it.
void ziterhistclose(ProcCtx* ctx);
