// The M scale: the fixed-point iteration of S, the S refinement and MM
// (s solves mean chi(r / s) = beta), and the one-step update of an
// estimated M-estimation scale (SCALE=TUKEY, MED, HUBER) after each
// reweighting, of the fit and of its location-only null fit.
#pragma once
#include <cstdint>

#include "mest/loss_family.h"

struct ParTeam;
struct ProcCtx;

struct MScaleIter {
  double start;
  double dof;            // n - rank
  double beta;           // E chi(Z)
  int32_t maxIter;       // no step when below 1: the start comes back
  double tolerance;      // relative change that ends the iteration
  double collapseBelow;  // a scale below it ends the iteration as collapsed
  bool nanCollapses;     // a scale that is not a number counts as collapsed (MM)
};

struct MScaleResult {
  double scale;  // the last step's (the collapsed one after a collapse)
  bool collapsed;
};

// s <- sqrt(sum s^2 chi(r_i / s) / dof / beta) from the start, with the chi
// sums of a bounded family at c; weights do not enter.
MScaleResult zmscaleiter(const LossSums& chi, double c, const double* r, int32_t n, const MScaleIter& it);
// Whether the steps of an M scale of n residuals go to the team: with
// FORCE$, or from 2^18 rows on; below that a step's team run costs more
// than its sum saves.
bool zmscaleonteam(const ParTeam* team, int32_t n);
// zmscaleiter with each step's sum taken per fixed slice of rows
// (mest/row_slices.h) and merged in slice order, the slices on the task
// team: the passes of a sliced fit do the same, and the result depends on
// the slice count alone, never on the thread count.
MScaleResult zmscaleslices(ProcCtx* ctx, int32_t slices, const LossSums& chi, double c, const double* r, int32_t n,
                           const MScaleIter& it);
// zmscaleiter with each step's terms s^2 chi(r_i / s) into terms (n
// doubles) on the team, then summed here in row order: the serial result to
// the last bit.
MScaleResult zmscaleteam(ParTeam* team, double* terms, const LossSums& chi, double c, const double* r, int32_t n,
                         const MScaleIter& it);

// One update of an estimated M scale sigma from the n residuals in
// obsResidual (for MED, their absolute values in obsWorkResidual, which the
// median reorders), the
// chi at the block's D: TUKEY sigma sqrt((sum chi / dof) / Tukey constant),
// MED median |r| / q, HUBER sigma sqrt((sum chi / n) / Huber constant);
// sigma for any other method.
double zmscalestep(ProcCtx* ctx, int32_t n, double dof, double sigma, double q);

// beta of SCALE=HUBER with D for rank parameters of n observations:
// E[chi_H(Z)] (1 - rank / n).
double zmhuberconst(double d, int32_t rank, int32_t n);
