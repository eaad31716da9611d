// What the two reduced-model refits of the Rho test share (ztestnumm after
// an M fit, ztestnummm after an MM fit): the reduced model's systems built
// on standardised rows, the sweep and the step mapped back to the data
// scale, the final check, the covariance forms and the reduced table. Only
// the refits include this.
#pragma once
#include <cstdint>

#include "frame/passes/kept_reader.h"
#include "mest/covariance.h"
#include "mest/m_fit.h"
#include "mest/m_rows.h"
#include "mest/row_slices.h"
#include "mest/wls_step.h"

struct ProcCtx;

struct TestRefit {
  ProcCtx* ctx;
  int32_t p;
  int32_t n;
  const int16_t* tested;
  int32_t* map;  // the reduced map once the structure pass has run
  double* a;     // packed, order p + 1
  double* rhs;   // then the tolerances
  char* status;
  double* z;     // p: the current design row standardised
  // The fit's rows: the refit's passes read the standardised rows as the
  // fit's own do, on its slices (mest/row_slices.h).
  MFit rows;
  // The n design rows as built (p each), kept by zrefitstart when the fit
  // keeps its dense matrix (and the block can be had), so that the passes
  // that need them do not read the records again; else null.
  double* raw;
};

// The refit's working state over the context's arrays; the residual and
// weight vectors are zeroed and rhoReduced made missing.
TestRefit zrefitbegin(ProcCtx* ctx);
// refit(f) on a fresh state, which is released afterwards; its result.
int32_t zrefitrun(ProcCtx* ctx, int32_t (*refit)(TestRefit& f));

// The standardised copy of design row x (f.z).
const double* zrefitstd(TestRefit& f, const double* x);

// The refit's system, and a += w x x', rhs += w r x into s over the columns
// with map >= 0.
WlsSystem zrefitsystem(const TestRefit& f);
inline void zrefitadd(const WlsSystem& s, const double* x, double w, double r) {
  zwlsadd(s, x, w, r, WlsForm::kRefit);
}
void zrefitzero(TestRefit& f);

// A pass over the refit's rows that also needs each design row as built:
// row(sys, sums, i, x, z, o) with x the row as built and z standardised.
// With the rows kept (f.raw) it is zrowpass's pass, on the fit's slices,
// merged in slice order; else a serial pass over the kept records. sys as
// zrowpass's.
template <class S, class Row>
void zrefitrawpass(TestRefit& f, const WlsSystem* sys, S* total, Row row) {
  if (f.raw) {
    const double* raw = f.raw;
    const int64_t p = f.p;
    zrowpass(f.ctx, &f.rows, sys, total,
             [&](const WlsSystem& part, S* s, int32_t i, const double* z, const MObs& o) {
               row(part, s, i, raw + p * i, z, o);
             });
    return;
  }
  const WlsSystem none{};
  KeptReader rd;
  zkeptbegin(&rd, f.ctx);
  for (int32_t i = 0; i < f.n; ++i) {
    const KeptObs k = zkeptobs(f.ctx, zkeptnext(&rd));
    const MObs o{k.y, k.f, k.weight, k.freq, k.offset};
    const double* x = f.ctx->designRow;
    row(sys ? *sys : none, total, i, x, zrefitstd(f, x), o);
  }
}
// x'c over the reduced columns.
double zrefitfitted(const TestRefit& f, const double* x);

// Which reduced columns are estimable: leaves the reduced map, reducedRank
// and rhoDf; with storeWeights the case weights go to obsWorkWeight.
void zrefitstructure(TestRefit& f, bool storeWeights);
// The start residuals (y - x'c - o) / LOOSER$ into both residual vectors.
void zrefitstart(TestRefit& f);
// The normal-theory lambda into the block when the test asks for it (the
// block's value stands under FINITE); false when the quadrature failed.
bool zrefitnormallambda(ProcCtx* ctx);

// The accumulated system solved: every pivot not marked '*' swept from a
// fresh status, the increment mapped to the data scale and added to the
// coefficients. Returns k + 1 of the last pivot too small to sweep, else 0.
int32_t zrefitstep(TestRefit& f);
// The squared lengths of the last increment and of the coefficients, over
// all columns.
void zrefitcoefsums(const TestRefit& f, double* dd, double* cc);

// The final check on standardised rows from the stored residuals and
// weights; leaves the sweep's statuses and, unless the weighted residuals
// vanish, the share they still explain in *finalCrit.
bool zrefitfinalcheck(TestRefit& f, double* finalCrit);

// Sum of f rho(r / sigma) over the stored residuals.
double zrefitrho(TestRefit& f, double sigma, double (*rho)(const ProcCtx*, double));

struct RefitCovOut {
  uint8_t* stdErrValid;
  double** reducedCovB;
};
// The covariance of the reduced estimates (over the refit's rows), their
// standard errors and limits; 479 and missing values
// when it cannot be formed.
void zrefitcovariance(TestRefit& f, const CovInput& in, RefitCovOut out);
// Standard errors and limits as the ordinary missing value, not valid.
void zrefitnostderr(ProcCtx* ctx, uint8_t* stdErrValid);

// ParameterEstimatesR from the working estimates and map.
void zrefittable(ProcCtx* ctx);
