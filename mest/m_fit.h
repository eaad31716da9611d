// M estimation: the driver and its stages, which share one record per fit.
// Every stage walks the kept observations again through MRows and rebuilds
// each design row; nothing per observation is kept but the residuals and
// the weights.
#pragma once
#include <cstdint>

struct ProcCtx;
struct DesignCtx;

// Builds the design row of one kept observation into row (p doubles) after
// its effect entries have been made current; zmfit uses zdesignrow. The
// numeric inputs are kept only for a model that is not of continuous
// effects alone (zkeptnumericcount).
using MDesignRowFn = void (*)(ProcCtx* ctx, const double* numeric, const int32_t* classIdx, double* row);

// What the stages share beyond the context's fields. The work block, the
// status characters and the per-observation vectors are the context's:
// sscp (the augmented matrix A of order p + 1), sweepTol (right-hand side,
// then the pivot tolerances), sweepPivotWork, parmEstimate, parmMap,
// parmStdErr, parmLowerCL, parmUpperCL, sweepStatus, obsWorkResidual,
// obsResidual and obsWorkWeight.
struct MFit {
  int32_t p;            // design columns
  int32_t n;            // kept observations
  double qMedian;       // Phi^-1(0.75)
  double zAlpha;        // Phi^-1(1 - alpha/2)
  int32_t iter;         // iterations run
  int32_t singularMark; // k + 1 for the last pivot of the last iteration that stayed unswept
  uint8_t historyOpen;  // the IterHistory table was opened
  MDesignRowFn designRow;
};

// zmfit: 1 the fit ran to its end, -1 the scale collapsed, -2 failure (the
// Tukey constant or zero weights); the caller ends the group with 1012.
int32_t zmfit(ProcCtx* ctx);

// Steps 1 to 12 of zmfit (all but the parameter tables), with the design
// rows from f->designRow; f->p and the rest are set here. Same results as
// zmfit.
int32_t zmfitstages(ProcCtx* ctx, MFit* f);

// Stages (mest/m_*.cpp).
void zmlsstart(ProcCtx* ctx, MFit* f);        // least squares and the start estimates
// Residual pass: recomputes and stores every residual; with prevResid, adds the
// stored residuals squared and the squared changes to the two RESID sums.
void zmresiduals(ProcCtx* ctx, MFit* f, double* prevResid, double* residChange);
// SCALE=LAR: median |r| / Phi^-1(0.75) of the residuals of the least
// absolute residuals fit of the model (y less its offset, unweighted), made
// without output; 0 when that fit fails.
double zmlarscale(ProcCtx* ctx, const MFit* f);
int32_t zmstartscale(ProcCtx* ctx, MFit* f);  // 0, 1 collapsed, -2 Tukey constant failed
int32_t zmupdatescale(ProcCtx* ctx, MFit* f); // 0, 1 collapsed
int32_t zmiterate(ProcCtx* ctx, MFit* f);     // 0 done, 1 collapsed, -2 zero weights
void zmfinalcheck(ProcCtx* ctx, MFit* f);     // final criterion, status message, FitStatus
void zmmapback(ProcCtx* ctx, MFit* f);        // estimates to the data scale
void zmcovariance(ProcCtx* ctx, MFit* f);     // PackedCovB, standard errors and limits
void zmnocovariance(ProcCtx* ctx, MFit* f, bool collapsed);
