// HostMatrix: the sweep of packed symmetric matrices.
#pragma once
#include <cstdint>

#include "host/ctx.h"
#include "host/entries.h"

using HostSweepPivotFn = void(double* a, int32_t k, int32_t order, char* status, double* work, double tol);

// Sweeps pivot k of the packed lower triangle a (order x order, by rows) when
// its diagonal is not below tol, and updates status[k]; below tol the matrix
// and the status stay as they are. work holds order doubles.
inline void hostSweepPivot(double* a, int32_t k, int32_t order, char* status, double* work, double tol) {
  zhostcall<HostSweepPivotFn>(HostMatrix, hostentry::kMatrixSweepPivot, a, k, order, status, work, tol);
}
