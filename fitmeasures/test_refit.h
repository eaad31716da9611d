// What the two reduced-model refits of the Rho test share (ztestnumm after
// an M fit, ztestnummm after an MM fit): the reduced model's systems built
// on standardised rows, the sweep and the step mapped back to the data
// scale, the final check, the covariance forms and the reduced table. Only
// the refits include this.
#pragma once
#include <cstdint>

#include "frame/passes/kept_reader.h"
#include "mest/covariance.h"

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
};

// The refit's working state over the context's arrays; the residual and
// weight vectors are zeroed and rhoReduced made missing.
TestRefit zrefitbegin(ProcCtx* ctx);

// The standardised copy of design row x (f.z).
const double* zrefitstd(TestRefit& f, const double* x);

// A pass over the standardised rows alone, with each observation's values:
// from the fit's dense matrix when it keeps one (its rows are the numbers
// zrefitstd forms from the records), else rebuilt from the kept records.
struct RefitRows {
  TestRefit* f;
  KeptReader rd;
  const DesignMatrix* matrix;
};
void zrefitrowsbegin(RefitRows* r, TestRefit& f);
// The next observation's standardised row; its values into *o.
const double* zrefitrowsnext(RefitRows* r, KeptObs* o);
// a += w x x' and rhs += w r x over the columns with map >= 0.
void zrefitaccumulate(TestRefit& f, const double* x, double w, double r);
void zrefitzero(TestRefit& f);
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
// The covariance of the reduced estimates (in.rows unused; the kept rows
// are read here), their standard errors and limits; 479 and missing values
// when it cannot be formed.
void zrefitcovariance(TestRefit& f, const CovInput& in, RefitCovOut out);
// Standard errors and limits as the ordinary missing value, not valid.
void zrefitnostderr(ProcCtx* ctx, uint8_t* stdErrValid);

// ParameterEstimatesR from the working estimates and map.
void zrefittable(ProcCtx* ctx);
