// The host's sweep of a packed symmetric matrix, as M estimation relies on it
// (forward sweep '0' -> '1', backward '1' -> '0', nothing below the
// tolerance), standing in for the host service in these tests.
#pragma once
#include <cstdint>

void testSweepPivot(double* a, int32_t k, int32_t order, char* status, double* work, double tol);
