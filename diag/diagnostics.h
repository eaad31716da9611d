// Outlier and leverage diagnostics of a fit: the robust standardised
// residuals, the 0/1 outlier weights that the final weighted fit and the
// OUTPUT data sets read, and the Diagnostics and DiagSummary tables.
#pragma once
#include <cstdint>

struct ProcCtx;

// The outlier cutoff in effect for a CUTOFF= value as given (-1 when
// absent): not finite or negative gives 3 silently; a value below the
// smallest usable one gives 3 and a true result (the caller warns).
bool zcutoffineffect(double given, double* inEffect);

// An observation is an outlier unless |z| is below the cutoff; a NaN is one.
inline double zoutlierweight(double z, double cutoff) { return z < cutoff && z > -cutoff ? 1.0 : 0.0; }
