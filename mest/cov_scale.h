// Covariances of estimates fitted on standardised design columns, mapped to
// the data scale. Every method sweeps its covariance system on standardised
// rows (the sweep's tolerance is then relative to columns of comparable size
// whatever the data's units) and maps the result back with these.
#pragma once
#include <cstdint>

struct ProcCtx;

// cov: packed p x p covariance of the standardised estimates; pivots whose
// status is not '1' carry none. On return cov holds the covariance of the
// data-scale estimates and se their standard errors (a slope's from its
// standardised variance, so a column of huge values keeps a standard error
// its variance cannot hold). work: p doubles. False when a variance is
// negative or not a number (no covariance).
// Estimates (or increments) b of the standardised columns, in place, on the
// data scale; pivots whose status is '*' (status may be null) are left out
// of the intercept's shift.
void zestdatascale(const ProcCtx* ctx, int32_t p, double* b, const char* status);

bool zcovdatascale(const ProcCtx* ctx, int32_t p, double* cov, const char* status, double* se, double* work);
