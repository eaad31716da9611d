// Moments of the observation pass: sums of deviations from the first kept
// record's values, the ranges of the design columns and of the response.
#pragma once
#include <cstdint>

struct ProcCtx;

struct PassMoments {
  int32_t p;
  double* shift;   // p: the first kept record's design row (0 under NOINT)
  double* sumD;    // p
  double* sumD2;   // p
  // Per column: 0 while its sums are plain; 1 (scaled down) once a plain
  // square would overflow, 2 (scaled up) while its deviations are so small
  // that their squares would lose digits.
  uint8_t* scaled;
  double yShift;
  double sumWDy, sumWDy2, sumDy, sumDy2;
  uint8_t yScaled;  // the scale of sumDy and sumDy2, as for a column
  double yMin, yMax;
  bool started;
};

// Arrays from the per-fit pool; colLocation and colScale start at the
// largest finite double and its negative.
void zmomentsinit(ProcCtx* ctx, PassMoments* mo);
void zmomentsadd(ProcCtx* ctx, PassMoments* mo, const double* x, double y, double w);
// Location and scale of the design columns, their means and standard
// deviations, and the moments of the response.
void zmomentsfinish(ProcCtx* ctx, PassMoments* mo);
