// The LTS start of MM estimation: its work record, shared by the driver
// (mm_lts_start.cpp), the subset search (mm_lts_search.cpp) and the
// intercept adjustment (mm_lts_intercept.cpp).
#pragma once
#include <cstdint>

#include "lts/lts_search.h"

struct ProcCtx;
struct LtsBlock;
struct HostPool;

struct LtsStart {
  ProcCtx* ctx;
  LtsBlock* b;
  int32_t n, p, h;
  double factor;     // consistency factor handed to the univariate LTS
  bool intercept;    // the first parameter is the intercept and may be adjusted
  double* x;         // n rows of p + 1: sqrt(f) times the regressors, then sqrt(f) y
  double* best;      // p: the best coefficients of the final stage
  double* groupRows; // rows of a subgroup or of the merged subgroups
  double* cstepRows; // the rows of one concentration step or of a starting fit
  double* cand;      // p: the coefficients of the candidate in hand
  double* resid;     // n
  double* absResid;  // n
  double* sorted;    // n: the residuals sorted (intercept adjustment)
  double* window;    // n: a window of them
  double* loc;       // n + 2: the location output of the univariate LTS
  int32_t* idx;      // n: selection permutation
  int32_t* rowsSel;  // n: the selected rows
  int32_t* comb;     // p: the p-subset drawn or enumerated
  int32_t* sizes;    // G: subgroup sizes
  int32_t* counts;   // G: candidates per subgroup
  int32_t* members;  // G·S indices, then G·S group numbers
  LtsCandidates final;
  LtsCandidates* groups;   // G lists
  LtsCandidates groupStore[16];
  bool subgroupsUsed;
};


// The search (the candidate stages of lts/lts_search.h): 0 with the best
// coefficients in s->best, or -1 after 724/266 or 724/276.
int32_t zltsstartsearch(LtsStart* s);

// The rules of the search: the concentration steps of the final stage by
// n·p (not monotone), and the subgroup sizes of n observations with
// subgroups of S and at most G of them (sizes[0..G-1], 0 past the count
// returned).
int32_t zltsfinalsteps(int64_t np);
int32_t zltssubgroups(int32_t n, int32_t S, int32_t G, int32_t* sizes);
// The consistency factor of coverage h of n observations.
double zltsfactor(int32_t h, int32_t n);

// Moves the intercept of b and the n residuals to the univariate LTS
// location of the residuals.
void zltsadjust(LtsStart* s, double* b, double* resid);
