// Global adaptive bisection with the 15-point Gauss-Kronrod rule under a cubic
// change of variable, so that the integrand is never evaluated at an end point.
#pragma once
#include <cstdint>

using ZIntegrand = double (*)(double x, void* context);

// Nodes and weights of the 7-point Gauss / 15-point Kronrod pair (QUADPACK
// dqk15): the positive Kronrod abscissae, largest first, then the centre 0;
// their weights; the Gauss weights of the odd-numbered abscissae and the centre.
extern const double kQk15Nodes[8];
extern const double kQk15KronrodWeights[8];
extern const double kQk15GaussWeights[4];

// One rule over [a, b] inside the change-of-variable interval [lo, hi].
// scratch holds 14 doubles (the transformed values at the non-central nodes).
void zqk15(ZIntegrand f, void* context, double a, double b, double lo, double hi, double* result,
           double* abserr, double* resabs, double* resasc, double* fmin, double* fmax, double* scratch);

// Integrates f over [a, b] to relative accuracy eps. work holds 6*limit + 16
// doubles: limit records (lower, upper, error, integral, lo, hi), then scratch.
// count: in, 1 for one initial subinterval or the number of initial
// subintervals whose breakpoints are in field 0 of records 0..count; out, the
// record slots consumed. resume != 0 goes on from the records, totals and
// evaluation count of an earlier call under a new eps. Returns the status 0 to
// 8 (0 to 3: stopped on its tolerance tests; 4 no progress; 5 record limit;
// 6 a subinterval too small to halve; 7 bad eps or count; 8 bad breakpoints).
int32_t zqadapt(ZIntegrand f, void* context, double a, double b, double eps, double* result, double* abserr,
                int32_t* count, int32_t resume, double* work, int32_t limit, double* fmin, double* fmax,
                int32_t* neval);
