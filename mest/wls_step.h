// The weighted least-squares step that every reweighting fit solves: M
// estimation, the S refinement, the MM iterations and the Rho test's
// reduced-model refits. Zero the system, add the weighted rows, complete it
// (row p := right-hand side, the pivot tolerances from the diagonal) and
// sweep; the step is row p of the swept matrix.
#pragma once
#include <cstdint>

#include "numeric/packed_size.h"

struct ProcCtx;

struct WlsSystem {
  double* a;           // packed lower triangle of order p + 1
  double* g;           // right-hand side, then the pivot tolerances (p + 1)
  char* status;        // sweep status characters (p + 1)
  double* work;        // the sweep's work vector (p + 1)
  const int32_t* map;  // parameter map: a column with map < 0 is aliased
  int32_t p;
  double singular;     // relative pivot tolerance
};

// How a row enters the system. Every form adds w x_j x_l over the pairs of
// non-aliased columns; they differ in the order of the products, which the
// fits' results keep to the last bit.
enum class WlsForm : uint8_t {
  kFit,         // g_j += (w r) x_j
  kAllColumns,  // kFit, and the aliased columns l of each row j too (the MM final check)
  kRefit,       // g_j += (w x_j) r (the Rho test's refits)
};

// The system over the context's sweep block (sscp, sweepTol, sweepStatus,
// sweepPivotWork) and parameter map.
WlsSystem zwlsof(ProcCtx* ctx, int32_t p);
// The doubles of a system's a and g for p columns, for a caller that keeps
// one of its own.
inline int64_t zwlsdoubles(int32_t p) { return zpacksize(p + 1) + p + 1; }

void zwlszero(const WlsSystem& s);
void zwlsadd(const WlsSystem& s, const double* x, double w, double r, WlsForm form = WlsForm::kFit);
// The pivot tolerances singular * max(a_jj, 1/16) into g.
void zwlstolerances(const WlsSystem& s);
// Row p := g, then the tolerances.
void zwlscomplete(const WlsSystem& s);
// Every status '0', the intercept's '*' under NOINT.
void zwlsfresh(const WlsSystem& s, bool noInt);
// Sweeps every pivot not marked '*' from status '0' (a status left from an
// earlier sweep would make the sweep take that pivot back on the fresh
// matrix); k + 1 of the last pivot it could not take, 0 when it took all.
int32_t zwlssweep(const WlsSystem& s);
// The step: row p of the swept matrix.
inline double* zwlsstep(const WlsSystem& s) { return s.a + zpacksize(s.p); }
// b_j += step_j over the pivots not marked '*'.
void zwlsapply(const WlsSystem& s, double* b);
// One iteration's solve of the accumulated system: complete, sweep, apply
// the step to b; zwlssweep's mark.
int32_t zwlssolve(const WlsSystem& s, double* b);
